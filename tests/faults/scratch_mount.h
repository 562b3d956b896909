// A small file system of the test's own, to make writes fail the way a full
// disk or a read-only mount makes them fail.
//
// Tests run as root, so permission bits block nothing: a real read-only
// mount or a really full disk is the only honest test. The mount lives in a
// mount namespace private to the test process (and the tools it starts), so
// nothing else on the machine sees it, and it goes away with the process.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include "core/result.h"

namespace mirelva::testing {

class ScratchMount {
 public:
  // A memory-backed file system of `bytes` at the empty folder `at`. Fails
  // where the machine does not let the process mount one.
  static Result<ScratchMount> Create(const std::filesystem::path& at, std::size_t bytes);

  ScratchMount(ScratchMount&& other) noexcept : at_(std::move(other.at_)) { other.at_.clear(); }
  ScratchMount& operator=(ScratchMount&&) = delete;
  ~ScratchMount();

  // Makes the file system read-only from now on.
  Status MakeReadOnly();
  const std::filesystem::path& path() const { return at_; }

 private:
  explicit ScratchMount(std::filesystem::path at) : at_(std::move(at)) {}
  std::filesystem::path at_;
};

// Whether this run must mount: under continuous integration (CI=true) the
// full-disk and read-only cases are what the machine is set up for, and a
// refused mount is a fault of that set-up, not a reason to pass them over.
bool MountsRequired();

}  // namespace mirelva::testing

// Ends a test that could not mount: a skip on a machine that does not let
// tests mount, a failure where mounts are required.
#define MIRELVA_WITHOUT_MOUNT(reason)                                            \
  do {                                                                           \
    if (::mirelva::testing::MountsRequired()) FAIL() << "CI=true: " << (reason); \
    GTEST_SKIP() << (reason);                                                    \
  } while (false)
