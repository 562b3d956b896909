#include "output/output_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "core/buffer.h"
#include "output/temp_file.h"

namespace mirelva {
namespace {

// Bytes collected before a write: enough that an image goes out in a few
// dozen system calls, few enough pages that faulting them in costs less than
// the calls it saves: a re-encoding of one 2528 x 1896 capture faults in 190
// pages fewer than with 1 MiB and takes about 3 ms less. Outputs written
// together share it; an output placed band by band passes only its headers
// through it.
constexpr std::size_t kWriteBuffer = std::size_t{256} << 10;
constexpr std::size_t kPage = 4096;

// One output: its bytes collect in its share of the write buffer and go to
// its temporary file whenever the share is full.
class OutputFile final : public ByteSink {
 public:
  OutputFile(std::string name, std::uint8_t* buffer, std::size_t capacity)
      : name_(name), file_(std::move(name)), buffer_(buffer), capacity_(capacity) {}

  Status Open() {
    error_ = file_.Create();
    return Outcome();
  }

  // After a failure, later bytes are dropped.
  void Write(const std::uint8_t* data, std::size_t size) override {
    while (size > 0 && error_ == 0) {
      const std::size_t n = std::min(size, capacity_ - used_);
      std::memcpy(buffer_ + used_, data, n);
      used_ += n;
      data += n;
      size -= n;
      if (used_ == capacity_) Flush();
    }
  }

  void WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override {
    if (error_ == 0) error_ = file_.WriteAt(offset, data, size);
  }

  // Puts the file in place under its name.
  Status Commit() {
    if (error_ == 0) Flush();
    if (error_ == 0) error_ = file_.Commit();
    if (error_ != 0) file_.Discard();
    return Outcome();
  }

  void Discard() { file_.Discard(); }

 private:
  void Flush() {
    error_ = file_.Write(buffer_, used_);
    used_ = 0;
  }

  Status Outcome() const {
    if (error_ == 0) return Ok();
    return OutputError(name_, std::strerror(error_));
  }

  std::string name_;
  TemporaryFile file_;
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  int error_ = 0;  // errno of the first failure
};

thread_local OutputsWritten* innermostScope = nullptr;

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

OutputsWritten::OutputsWritten() : outer_(innermostScope) {
  innermostScope = this;
}

OutputsWritten::~OutputsWritten() {
  innermostScope = outer_;
}

Status WriteOutputFiles(const std::vector<std::string>& names,
                        const std::function<Status(std::span<ByteSink* const> sinks)>& fill) {
  if (names.empty()) return Ok();
  const std::size_t share = std::max(kWriteBuffer / names.size() / kPage * kPage, kPage);
  Result<Buffer<std::uint8_t>> buffer = Buffer<std::uint8_t>::Allocate(share * names.size());
  std::vector<std::string> failures(names.size());  // empty for a file put in place
  if (!buffer) {
    for (std::size_t i = 0; i < names.size(); ++i)
      failures[i] = OutputError(names[i], buffer.error().message).message;
    return Joined(failures);
  }

  std::vector<std::unique_ptr<OutputFile>> files;
  std::vector<ByteSink*> sinks;
  bool anyOpen = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    files.push_back(
        std::make_unique<OutputFile>(names[i], buffer.value().data() + i * share, share));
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
    } else {
      for (OutputsWritten* scope = innermostScope; scope; scope = scope->outer_)
        scope->names_.push_back(names[i]);
    }
  }
  return Joined(failures);
}

Status WriteOutputFile(const std::string& name, const std::function<Status(ByteSink&)>& fill) {
  return WriteOutputFiles({name},
                          [&](std::span<ByteSink* const> sinks) { return fill(*sinks[0]); });
}

}  // namespace mirelva
