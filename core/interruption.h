// How a run ends when a signal ends it: the temporary files of the outputs in
// flight are removed, every finished output and every earlier file stays as
// it is, one line names the files being converted, and the process ends by
// the same signal, so that its status says which (130, 143, 129).
//
// The signal handler only writes the signal's number to a pipe; a thread of
// its own reads it and does the rest under the lock that creating, renaming
// and removing a temporary file also hold, so it sees each temporary file
// either before it exists or after it is gone, whatever the workers are
// doing.
#pragma once

#include <mutex>
#include <string>

namespace mirelva {

// Sets the process up once; later calls change nothing. Also ignores
// SIGXFSZ, so that a write past the file-size limit fails with EFBIG like
// any other failed write, and ends quietly when standard output is a pipe
// that nobody reads any more (SIGPIPE removes the temporary files too, and
// prints nothing).
void EndCleanlyOnSignals(const char* programName);

// Held while a temporary file is created, renamed or removed, together with
// the Add/Forget below.
std::unique_lock<std::mutex> LockTemporaryFiles();
void AddTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);

// Names an input as being converted while the object lives.
class InputInFlight {
 public:
  explicit InputInFlight(std::string path);
  InputInFlight(const InputInFlight&) = delete;
  InputInFlight& operator=(const InputInFlight&) = delete;
  ~InputInFlight();

 private:
  std::string path_;
};

}  // namespace mirelva
