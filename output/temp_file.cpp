#include "output/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include "core/interruption.h"
#include "output/replaced_files.h"

namespace mirelva {
namespace {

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

}  // namespace

int TemporaryFile::Create() {
  // rename() would refuse to replace a folder as well; asking first spares
  // writing a whole image that could never take its name.
  struct stat existing;
  if (stat(name_.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return EISDIR;

  bool shortForm = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = TemporaryName(name_, shortForm);
    // Known to the interruption handling from the moment it exists.
    const auto lock = LockTemporaryFiles();
    // Created as fopen() would create the output itself, so the file that
    // takes the name has the usual permissions.
    fd_ = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      AddTemporaryFile(temporary);
      temporary_ = std::move(temporary);
      return 0;
    }
    if (errno == ENAMETOOLONG && !shortForm) {
      shortForm = true;
    } else if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

int TemporaryFile::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno != EINTR) return errno;
    } else if (written == 0) {
      return EIO;
    } else {
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  return 0;
}

int TemporaryFile::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno != EINTR) return errno;
    } else if (written == 0) {
      return EIO;
    } else {
      data += written;
      offset += static_cast<std::uint64_t>(written);
      size -= static_cast<std::size_t>(written);
    }
  }
  return 0;
}

int TemporaryFile::Commit() {
  // A full disk may only show when the file is closed.
  if (close(std::exchange(fd_, -1)) != 0) return errno;
  // A reference to the file about to be replaced, if any, so that it is let
  // go of in the background; a symbolic link is replaced itself, as rename()
  // replaces it.
  const int replaced = open(name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  {
    const auto lock = LockTemporaryFiles();
    if (rename(temporary_.c_str(), name_.c_str()) != 0) {
      const int error = errno;
      if (replaced >= 0) LetGoOfReplacedFile(replaced);
      return error;
    }
    ForgetTemporaryFile(temporary_);
  }
  temporary_.clear();
  if (replaced >= 0) LetGoOfReplacedFile(replaced);
  return 0;
}

void TemporaryFile::Discard() {
  if (fd_ >= 0) close(std::exchange(fd_, -1));
  if (temporary_.empty()) return;
  const auto lock = LockTemporaryFiles();
  unlink(temporary_.c_str());
  ForgetTemporaryFile(temporary_);
  temporary_.clear();
}

}  // namespace mirelva
