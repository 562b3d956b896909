#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include "core/buffer.h"

namespace mirelva {
namespace {

// Large enough that a whole image goes out in a handful of system calls,
// small enough to stay within one recycled huge page. Outputs written
// together share it.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;
constexpr std::size_t kPage = 4096;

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

// The temporary file of one output, collecting its bytes in a part of the
// shared write block.
class OutputFile final : public ByteSink {
 public:
  OutputFile(std::string name, std::uint8_t* buffer, std::size_t capacity)
      : name_(std::move(name)), buffer_(buffer), capacity_(capacity) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override { Discard(); }

  Status Open() {
    // rename() would refuse to replace a folder as well; asking first spares
    // writing a whole image that could never take its name.
    struct stat existing;
    if (stat(name_.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return Fail(EISDIR);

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
        return Fail(errno);
      }
    }
    return Fail(EEXIST);
  }

  // After a failure, later bytes are dropped.
  void Write(const std::uint8_t* data, std::size_t size) override {
    if (error_ || size == 0) return;
    if (used_ + size > capacity_) {
      Flush();
      // A chunk as large as the buffer gains nothing from being copied first.
      if (size >= capacity_) {
        WriteThrough(data, size);
        return;
      }
    }
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
  }

  // Puts the file in place under its name, replacing any earlier file.
  Status Commit() {
    if (error_) return Fail(error_);
    Flush();
    if (close(std::exchange(fd_, -1)) != 0 && !error_) error_ = errno;
    if (!error_ && rename(temporary_.c_str(), name_.c_str()) != 0) error_ = errno;
    if (error_) return Fail(error_);
    temporary_.clear();
    return Ok();
  }

  void Discard() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
  }

 private:
  Error Fail(int error) {
    error_ = error;
    Discard();
    return OutputError(name_, std::strerror(error));
  }

  void Flush() {
    WriteThrough(buffer_, used_);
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
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  int error_ = 0;  // errno of the first failure
};

// Every failure on one line, in the order of the files.
Status Joined(const std::vector<std::string>& failures) {
  std::string line;
  for (const std::string& failure : failures) {
    if (failure.empty()) continue;
    if (!line.empty()) line += "; ";
    line += failure;
  }
  if (line.empty()) return Ok();
  return Error{line};
}

}  // namespace

Error OutputError(const std::string& name, const std::string& cause) {
  return Error{"cannot write " + name + ": " + cause};
}

Status WriteOutputFiles(const std::vector<std::string>& names,
                        const std::function<Status(std::span<ByteSink* const> sinks)>& fill) {
  if (names.empty()) return Ok();
  const std::size_t share = std::max(kWriteBlock / names.size() / kPage * kPage, kPage);
  Result<ByteBlock> block = ByteBlock::Allocate(share * names.size());
  std::vector<std::string> failures(names.size());  // empty for a file put in place
  if (!block) {
    for (std::size_t i = 0; i < names.size(); ++i)
      failures[i] = OutputError(names[i], block.error().message).message;
    return Joined(failures);
  }

  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<ByteSink*> sinks;
  bool anyOpen = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    files.push_back(
        std::make_unique<OutputFile>(names[i], block.value().data() + i * share, share));
    Status opened = files.back()->Open();
    if (!opened) failures[i] = opened.error().message;
    anyOpen |= opened.ok();
    sinks.push_back(files.back().get());
  }
  if (!anyOpen) return Joined(failures);

  Status filled = fill(sinks);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!failures[i].empty()) continue;
    if (!filled) {
      files[i]->Discard();
      failures[i] = OutputError(names[i], filled.error().message).message;
    } else if (Status committed = files[i]->Commit(); !committed) {
      failures[i] = committed.error().message;
    }
  }
  return Joined(failures);
}

Status WriteOutputFile(const std::string& name, const std::function<Status(ByteSink&)>& fill) {
  return WriteOutputFiles({name},
                          [&](std::span<ByteSink* const> sinks) { return fill(*sinks[0]); });
}

}  // namespace mirelva
