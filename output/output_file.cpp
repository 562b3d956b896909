#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "core/buffer.h"

namespace mirelva {
namespace {

// Large enough that a whole image goes out in a handful of system calls,
// small enough to stay one recycled huge page.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

// Names the temporary file after its output, so that one left behind by a
// crash says what it was; a name too long for that falls back to a short one
// in the same folder.
std::string TemporaryName(const std::string& name, bool shortForm) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::minstd_rand random(std::random_device{}());
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i)
    suffix += kLetters[random() % (sizeof(kLetters) - 1)];
  if (!shortForm) return name + suffix;
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  return folder + ".mirelva" + suffix;
}

// The temporary file of one output and the block its bytes collect in.
class OutputFile final : public ByteSink {
 public:
  explicit OutputFile(std::string name) : name_(std::move(name)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override { Discard(); }

  Status Open() {
    // rename() would refuse to replace a folder as well; asking first spares
    // writing a whole image that could never take its name.
    struct stat existing;
    if (stat(name_.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
      return OutputError(name_, std::strerror(EISDIR));

    Result<ByteBlock> block = ByteBlock::Allocate(kWriteBlock);
    if (!block) return OutputError(name_, block.error().message);
    block_ = std::move(block.value());

    bool shortForm = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temporary = TemporaryName(name_, shortForm);
      // Created as fopen() would create the output itself, so the file that
      // takes the name has the usual permissions.
      fd_ = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        temporary_ = std::move(temporary);
        return Ok();
      }
      if (errno == ENAMETOOLONG && !shortForm) {
        shortForm = true;
      } else if (errno != EEXIST) {
        return OutputError(name_, std::strerror(errno));
      }
    }
    return OutputError(name_, "no free temporary name in its folder");
  }

  void Write(const std::uint8_t* data, std::size_t size) override {
    if (error_ || size == 0) return;
    if (used_ + size > block_.size()) {
      Flush();
      // A chunk as large as the block gains nothing from being copied first.
      if (size >= block_.size()) {
        WriteThrough(data, size);
        return;
      }
    }
    std::memcpy(block_.data() + used_, data, size);
    used_ += size;
  }

  // Puts the file in place under its name, replacing any earlier file.
  Status Commit() {
    Flush();
    if (close(std::exchange(fd_, -1)) != 0 && !error_) error_ = errno;
    if (!error_ && rename(temporary_.c_str(), name_.c_str()) != 0) error_ = errno;
    if (error_) {
      Discard();
      return OutputError(name_, std::strerror(error_));
    }
    temporary_.clear();
    return Ok();
  }

  void Discard() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    block_.Release();
  }

 private:
  void Flush() {
    WriteThrough(block_.data(), used_);
    used_ = 0;
  }

  void WriteThrough(const std::uint8_t* data, std::size_t size) {
    while (size > 0 && !error_) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0) {
        if (errno != EINTR) error_ = errno;
      } else if (written == 0) {
        error_ = EIO;
      } else {
        data += written;
        size -= static_cast<std::size_t>(written);
      }
    }
  }

  std::string name_;
  std::string temporary_;  // empty once the file took its name or was removed
  int fd_ = -1;
  ByteBlock block_;
  std::size_t used_ = 0;
  int error_ = 0;  // errno of the first failure
};

}  // namespace

Error OutputError(const std::string& name, const std::string& cause) {
  return Error{"cannot write " + name + ": " + cause};
}

Status WriteOutputFile(const std::string& name, const std::function<Status(ByteSink&)>& fill) {
  OutputFile file(name);
  Status opened = file.Open();
  if (!opened) return opened;
  Status filled = fill(file);
  if (!filled) return OutputError(name, filled.error().message);
  return file.Commit();
}

}  // namespace mirelva
