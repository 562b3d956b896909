// The temporary file an output is written to before it takes its name.
//
// It is created in the output's folder, so that the rename that puts it in
// place replaces the output in one step: whoever lists the folder sees the
// earlier file or the whole new one, never a short one. Until then the
// earlier file stays as it was; a temporary file that is not committed is
// removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace mirelva {

class TemporaryFile {
 public:
  // Nothing is created yet.
  explicit TemporaryFile(std::string name) : name_(std::move(name)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { Discard(); }

  // Each returns 0 or the errno of the failure.

  // Creates the temporary file beside `name`. A folder standing under that
  // name fails it at once, and is never touched.
  int Create();
  int Write(const std::uint8_t* data, std::size_t size);
  // At `offset`, leaving where Write goes on as it was.
  int WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
  // Closes the file and gives it the output's name, replacing any earlier
  // file; a symbolic link of that name is replaced itself.
  int Commit();
  // Closes and removes the file, if it is still there.
  void Discard();

 private:
  std::string name_;
  std::string temporary_;  // empty until created, and once renamed or removed
  int fd_ = -1;
};

}  // namespace mirelva
