// How the heap of a program that converts file after file is kept.
#pragma once

namespace mirelva {

// Lets the heap keep the row buffers a file's conversion frees for the next
// file of a batch. By default the C library maps blocks of a few hundred
// kilobytes on their own and hands them back when freed, so every file of a
// batch faults its bands, read window and write buffer in afresh. For
// programs that convert file after file; a library leaves its host's heap as
// the host set it.
void KeepFreedBuffersForNextFile();

}  // namespace mirelva
