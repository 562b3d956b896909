// Letting go of the files that outputs replace, in the background.
//
// When an output takes the name of an earlier file, the earlier file's blocks
// are freed as the last reference to it goes, and a file system that
// discards freed blocks on the device (mounted with `discard`) takes about as
// long for that as for writing the file. An output therefore keeps a
// reference to the file it replaces across its rename() and hands it here,
// so that the next file of a batch is decoded meanwhile.
//
// The trade-off is disk space: a replaced file's space comes back only once
// it is let go of. At most kHeld files are let go of at a time, each on a
// short-lived thread of its own (the device serves their discards side by
// side); beyond that, or when no thread can be had, the caller lets go of the
// file itself, so that a full disk gets the space of replaced files back
// without a long wait.
#pragma once

namespace mirelva {

// Takes over `fd`, a reference to a file that lost its name, and closes it.
void LetGoOfReplacedFile(int fd);

}  // namespace mirelva
