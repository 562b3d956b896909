/*
 * Stops the process by abort on a failed check, and refills one memfd per MemoryFile in place, so
 * its path holds from input to input.
 */
#include "tests/fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mirelva::fuzzing {

void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

MemoryFile::MemoryFile() {
  fd_ = memfd_create("mirelva-fuzz", MFD_CLOEXEC);
  if (fd_ < 0) {
    std::fprintf(stderr, "memfd_create: %s\n", std::strerror(errno));
    std::abort();
  }
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
  close(fd_);
}

void MemoryFile::Fill(const std::uint8_t* data, std::size_t size) {
  // Without the cut to 0, a 3-byte input after a 10-byte one would keep 7 old bytes.
  FUZZ_CHECK(ftruncate(fd_, 0) == 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A short write goes round again from done; a 0 would loop forever.
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace mirelva::fuzzing
