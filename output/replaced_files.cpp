#include "output/replaced_files.h"

#include <unistd.h>

#include <semaphore>
#include <system_error>
#include <thread>

namespace mirelva {
namespace {

constexpr std::ptrdiff_t kHeld = 4;

// Free places for a file being let go of. Never destroyed: a thread may
// still give its place back while the process ends. The threads share
// nothing else, so a process forked meanwhile inherits no lock; it may only
// find fewer places, and then lets go of its files itself.
std::counting_semaphore<kHeld>& Places() {
  static auto* const places = new std::counting_semaphore<kHeld>(kHeld);
  return *places;
}

}  // namespace

void LetGoOfReplacedFile(int fd) {
  if (Places().try_acquire()) {
    try {
      std::thread([fd] {
        close(fd);
        Places().release();
      }).detach();
      return;
    } catch (const std::system_error&) {
      Places().release();
    }
  }
  close(fd);
}

}  // namespace mirelva
