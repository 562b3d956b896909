#include "output/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <utility>

#include "core/buffer.h"

namespace mirelva {
namespace {

// Large enough that a whole image goes out in a handful of system calls,
// small enough to be one recycled huge page. Outputs written together share
// it.
constexpr std::size_t kWriteBlock = std::size_t{2} << 20;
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

// Writes everything to `fd`; returns 0 or the errno of the failure.
int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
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

// The writes of one file as the write queue sees them.
struct WriteLane {
  int fd = -1;
  std::size_t queued = 0;  // writes handed over and not yet made
  bool writing = false;    // one of them is being made
  int error = 0;           // errno of the first failed write; later ones are skipped
};

// Makes the write() calls of a set of outputs on a second thread, so that
// the kernel copies one buffer into the file while the caller fills the
// next. Writes are made in the order they are queued, one file's at a time.
// A caller that has to wait for its writes makes the next one itself when
// the thread has not taken it up (on a busy machine the thread may not get
// a processor for a while). The thread starts with the first write and ends
// with the queue.
class WriteQueue {
 public:
  WriteQueue() = default;
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;
  ~WriteQueue() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Queues `size` bytes at `data` for `lane`. They must stay untouched, and
  // the lane's file open, until Drain() says the write is made. When no
  // thread can be had, the write is made here and now.
  void Push(WriteLane& lane, const std::uint8_t* data, std::size_t size) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        if (lane.error == 0) lane.error = WriteAll(lane.fd, data, size);
        return;
      }
    }
    jobs_.push_back({&lane, data, size});
    ++lane.queued;
    lock.unlock();
    wake_.notify_all();
  }

  // Waits until at most `queued` writes of `lane` are left; returns the
  // lane's error.
  int Drain(WriteLane& lane, std::size_t queued) {
    std::unique_lock lock(mutex_);
    while (lane.queued > queued) {
      if (NextIsFree()) {
        MakeNext(lock);
      } else {
        done_.wait(lock);
      }
    }
    return lane.error;
  }

 private:
  struct Job {
    WriteLane* lane;
    const std::uint8_t* data;
    std::size_t size;
  };

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || NextIsFree(); });
      if (!NextIsFree()) return;
      MakeNext(lock);
    }
  }

  // The first queued write may be made: no earlier one of its file is
  // still being made.
  bool NextIsFree() const { return !jobs_.empty() && !jobs_.front().lane->writing; }

  // Makes the first queued write, unlocked meanwhile.
  void MakeNext(std::unique_lock<std::mutex>& lock) {
    const Job job = jobs_.front();
    jobs_.pop_front();
    WriteLane& lane = *job.lane;
    lane.writing = true;
    const int fd = lane.fd;
    const bool failed = lane.error != 0;
    lock.unlock();
    const int error = failed ? 0 : WriteAll(fd, job.data, job.size);
    lock.lock();
    if (error != 0 && lane.error == 0) lane.error = error;
    lane.writing = false;
    --lane.queued;
    done_.notify_all();
    wake_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // a write may be made, or the queue is closing
  std::condition_variable done_;  // a write was made
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// Lets go of the files that outputs replace, each on a thread of its own.
//
// When a file takes the name of an earlier one, the earlier file's blocks
// are freed as the last reference to it goes, and the file system may have
// the device discard them first: for a large image that takes about as long
// as writing it. An output holds a reference to the file it replaces across
// its rename() and hands it here, so that the next file of a batch is
// decoded meanwhile. Up to kHeld files are let go of at once, which the
// device serves side by side (the four channel images of one input at
// least); the next one waits for a free thread, so that the space of
// replaced files comes back to a full disk soon enough.
//
// A thread ends when its file is let go of, and fork() and exit() wait for
// all of them, so a child process starts with none. The state itself is
// never destroyed, so that it outlasts any output written while the process
// ends.
class ReplacedFiles {
 public:
  static ReplacedFiles& Instance() {
    static ReplacedFiles* const instance = [] {
      auto* files = new ReplacedFiles;
      pthread_atfork([] { Instance().Quiesce(); }, [] { Instance().mutex_.unlock(); },
                     [] { Instance().mutex_.unlock(); });
      // The files would be let go of as the process ends anyway; waiting
      // for them leaves no thread running into the exit.
      std::atexit([] {
        std::unique_lock lock(Instance().mutex_);
        Instance().Finish(lock);
      });
      return files;
    }();
    return *instance;
  }

  // Takes over `fd`, a reference to a file that lost its name.
  void Take(int fd) {
    std::unique_lock lock(mutex_);
    Slot* slot = nullptr;
    letGo_.wait(lock, [&] { return (slot = FreeSlot()) != nullptr; });
    // The slot's last thread has let go of its file and is ending, if not
    // gone.
    if (slot->thread.joinable()) slot->thread.join();
    try {
      slot->thread = std::thread([this, slot, fd] {
        close(fd);
        std::lock_guard done(mutex_);
        slot->busy = false;
        letGo_.notify_all();
      });
      slot->busy = true;
    } catch (const std::system_error&) {
      // No thread to be had: the file is let go of here and now.
      close(fd);
    }
  }

 private:
  static constexpr std::size_t kHeld = 4;

  struct Slot {
    std::thread thread;
    bool busy = false;  // its thread is letting go of a file
  };

  Slot* FreeSlot() {
    for (Slot& slot : slots_)
      if (!slot.busy) return &slot;
    return nullptr;
  }

  // Waits until every file is let go of and every thread is gone.
  void Finish(std::unique_lock<std::mutex>& lock) {
    letGo_.wait(lock, [&] {
      return std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy; });
    });
    for (Slot& slot : slots_)
      if (slot.thread.joinable()) slot.thread.join();
  }

  // Before fork(): finishes, and keeps the state locked until the fork is
  // done.
  void Quiesce() {
    std::unique_lock lock(mutex_);
    Finish(lock);
    lock.release();
  }

  std::mutex mutex_;
  std::condition_variable letGo_;  // a file was let go of
  std::array<Slot, kHeld> slots_;
};

// The temporary file of one output, collecting its bytes in its share of the
// write block. The share is used as kParts parts in turn: a full part goes
// to the write queue while the next one fills, so that the caller waits for
// the write thread only when it runs a whole share ahead.
class OutputFile final : public ByteSink {
 public:
  static constexpr unsigned kParts = 4;

  OutputFile(std::string name, std::uint8_t* buffer, std::size_t capacity, WriteQueue& queue)
      : name_(std::move(name)), buffer_(buffer), part_(capacity / kParts), queue_(queue) {}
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
      lane_.fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (lane_.fd >= 0) {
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
    while (size > 0 && !error_) {
      const std::size_t n = std::min(size, part_ - used_);
      std::memcpy(Part() + used_, data, n);
      used_ += n;
      data += n;
      size -= n;
      if (used_ == part_) HandOver();
    }
  }

  // Puts the file in place under its name, replacing any earlier file.
  Status Commit() {
    if (!error_) error_ = queue_.Drain(lane_, 0);
    // The last, partly filled part is not worth a hand-over: nothing else is
    // left to overlap it with.
    if (!error_) error_ = WriteAll(lane_.fd, Part(), used_);
    if (error_) return Fail(error_);
    if (close(std::exchange(lane_.fd, -1)) != 0) return Fail(errno);
    // A reference to the file about to be replaced, if any, so that it is
    // let go of in the background; a symbolic link is replaced itself, as
    // rename() replaces it.
    const int replaced = open(name_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (rename(temporary_.c_str(), name_.c_str()) != 0) {
      const int error = errno;
      if (replaced >= 0) close(replaced);
      return Fail(error);
    }
    temporary_.clear();
    if (replaced >= 0) ReplacedFiles::Instance().Take(replaced);
    return Ok();
  }

  void Discard() {
    if (lane_.fd >= 0) {
      // The write thread may still be using the file.
      queue_.Drain(lane_, 0);
      close(std::exchange(lane_.fd, -1));
    }
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
  }

 private:
  Error Fail(int error) {
    error_ = error;
    Discard();
    return OutputError(name_, std::strerror(error));
  }

  // Queues the full part and switches to the next one, once the write
  // thread is done with it.
  void HandOver() {
    queue_.Push(lane_, Part(), used_);
    current_ = (current_ + 1) % kParts;
    used_ = 0;
    error_ = queue_.Drain(lane_, kParts - 1);
  }

  std::uint8_t* Part() const { return buffer_ + current_ * part_; }

  std::string name_;
  std::string temporary_;  // empty once the file took its name or was removed
  WriteLane lane_;
  std::uint8_t* buffer_;
  std::size_t part_;      // bytes in each part
  unsigned current_ = 0;  // the part being filled
  std::size_t used_ = 0;  // bytes of it filled
  WriteQueue& queue_;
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

  // Declared before the files: its thread must outlive their writes.
  WriteQueue queue;
  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<ByteSink*> sinks;
  bool anyOpen = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    files.push_back(
        std::make_unique<OutputFile>(names[i], block.value().data() + i * share, share, queue));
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
