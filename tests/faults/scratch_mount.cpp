/*
 * Mounts a size-limited tmpfs for a test and detaches it when the owning object dies. Create
 * isolates the process's mounts before it mounts, and a refusal at either step returns an error
 * carrying the errno text.
 */
#include "tests/faults/scratch_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace mirelva::testing {
namespace {

Error Refused(const std::string& what) {
  return Error{what + ": " + std::strerror(errno)};
}

// Once per process: a mount namespace of its own whose mounts do not spread
// back to the rest of the machine.
Status PrivateMounts() {
  // Initialised on the first call only, so a failure is kept and returned to later callers too.
  static const Status done = []() -> Status {
    if (unshare(CLONE_NEWNS) != 0) return Refused("cannot have a mount namespace of its own");
    // MS_REC covers the mounts below the root as well; a shared one would still pass new mounts
    // back.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return Refused("cannot make the mounts private");
    return Ok();
  }();
  return done;
}

}  // namespace

Result<ScratchMount> ScratchMount::Create(const std::filesystem::path& at, std::size_t bytes) {
  if (Status isolated = PrivateMounts(); !isolated) return isolated.error();
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("mirelva-scratch", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    return Refused("cannot mount a scratch file system at " + at.string());
  return ScratchMount(at);
}

ScratchMount::~ScratchMount() {
  // A moved-from object has an empty path, so the mount is detached once. MNT_DETACH works even
  // while files there are open.
  if (!at_.empty()) umount2(at_.c_str(), MNT_DETACH);
}

Status ScratchMount::MakeReadOnly() {
  // A remount replaces the flags, so nosuid and nodev are repeated to keep them.
  if (mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
            nullptr) != 0)
    return Refused("cannot make " + at_.string() + " read-only");
  return Ok();
}

bool MountsRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::string_view(ci) == "true";
}

}  // namespace mirelva::testing
