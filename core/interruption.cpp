/*
 * Ends the process in order on a signal, using one mutex-guarded registry of temporary paths and
 * inputs that workers keep current. The signal's number goes from the handler through a pipe to a
 * detached thread, which takes the mutex for good, cleans up and raises the signal again. Until
 * EndCleanlyOnSignals has run, the registry is mere bookkeeping.
 */
#include "core/interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>
#include <vector>

namespace mirelva {
namespace {

struct InFlight {
  std::mutex mutex;
  std::vector<std::string> temporaries;
  std::vector<std::string> inputs;  // in the order their conversions began
};

InFlight& Registry() {
  // Never destroyed: an interruption may come while static objects are torn
  // down at exit.
  static InFlight* registry = new InFlight;
  return *registry;
}

int signalPipe[2] = {-1, -1};
const char* program = "";

void OnSignal(int signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a signal that ends the process.
  [[maybe_unused]] const ssize_t ignored = write(signalPipe[1], &number, 1);
  errno = saved;
}

// Removes one match only, so an input listed twice stays named until both conversions end.
void Erase(std::vector<std::string>& paths, const std::string& path) {
  const auto found = std::find(paths.begin(), paths.end(), path);
  if (found != paths.end()) paths.erase(found);
}

void WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0 && errno != EINTR) return;
    if (written > 0) text.remove_prefix(static_cast<std::size_t>(written));
  }
}

[[noreturn]] void EndBy(int signal) {
  InFlight& registry = Registry();
  // Kept locked: no worker creates or renames a temporary file from here on.
  registry.mutex.lock();
  for (const std::string& path : registry.temporaries)
    unlink(path.c_str());
  if (signal != SIGPIPE) {
    std::string line = std::string(program) + ": interrupted";
    for (std::size_t i = 0; i < registry.inputs.size(); ++i)
      line += (i == 0 ? " while converting " : ", ") + registry.inputs[i];
    WriteAll(line + "\n");
  }
  // The default action must be back before raise, or OnSignal would run again. The mask is per
  // thread, and raise targets this one. If the process survives that, the status still carries the
  // number: 128 + 15 = 143 for SIGTERM.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void WaitForSignals() {
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = read(signalPipe[0], &number, 1);
    if (got == 1) EndBy(number);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
  }
}

}  // namespace

void EndCleanlyOnSignals(const char* programName) {
  static std::once_flag once;
  std::call_once(once, [programName] {
    // Only the pointer is kept and EndBy reads it later, so the string must stay alive.
    program = programName;
    signal(SIGXFSZ, SIG_IGN);
    // Without a pipe no handler is installed, and the four signals keep their earlier actions.
    if (pipe2(signalPipe, O_CLOEXEC) != 0) return;
    Registry();
    std::thread(WaitForSignals).detach();
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
      sigaction(signal, &action, nullptr);
  });
}

std::unique_lock<std::mutex> LockTemporaryFiles() {
  return std::unique_lock<std::mutex>(Registry().mutex);
}

void AddTemporaryFile(const std::string& path) {
  // The caller must hold LockTemporaryFiles(); locking the same mutex again here would deadlock.
  Registry().temporaries.push_back(path);
}

void ForgetTemporaryFile(const std::string& path) {
  Erase(Registry().temporaries, path);
}

InputInFlight::InputInFlight(std::string path) : path_(std::move(path)) {
  const std::lock_guard<std::mutex> lock(Registry().mutex);
  Registry().inputs.push_back(path_);
}

InputInFlight::~InputInFlight() {
  const std::lock_guard<std::mutex> lock(Registry().mutex);
  Erase(Registry().inputs, path_);
}

}  // namespace mirelva
