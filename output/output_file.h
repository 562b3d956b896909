// How an output file is written safely.
//
// An output is never left half-written under its own name: its bytes go to a
// temporary file in the same folder, and that file takes the output's name
// only once every byte is written and the file is closed without error. A
// failed write removes the temporary file and leaves any earlier file of that
// name as it was. Whoever lists the folder sees the old file or the whole
// new one, never a short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace mirelva {

// Where an output writer puts its bytes. A sink that fails keeps its first
// error and drops every later write, so a writer need not check each call;
// the owner of the sink reports the failure when the output is finished.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
  // Places bytes at `offset` from the start of the output, apart from those
  // Write appends, so that a file laid out ahead of time (a BMP stored
  // bottom row first, made top row first) can be filled in any order. The
  // writer sees to it that every byte of the file is written once.
  virtual void WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) = 0;
};

// "cannot write NAME: CAUSE", the one line every output failure reads as.
Error OutputError(const std::string& name, const std::string& cause);

// Creates the output `name`, lets `fill` write its bytes into the sink it is
// given, and puts the file in place. An error of `fill` is the cause of the
// returned error; either way the error names `name`. A folder standing under
// that name is never touched.
Status WriteOutputFile(const std::string& name, const std::function<Status(ByteSink&)>& fill);

// Several outputs filled together, so that one pass over the data serves
// them all: `fill` gets one sink per name, in the same order. Each file is put
// in place or fails on its own; a file that cannot be created still gets a
// sink, which drops its bytes, and when none can be, `fill` is not run. The
// error names every file that failed, in order.
Status WriteOutputFiles(const std::vector<std::string>& names,
                        const std::function<Status(std::span<ByteSink* const> sinks)>& fill);

// The names of the outputs put in place on this thread while it lives, in
// order, for a front end that tells which files each row of a batch wrote.
// A batch's worker runs a row's step on one thread, so a scope around the
// step sees that row's files only. Scopes nest; each sees every file put in
// place during its life.
class OutputsWritten {
 public:
  OutputsWritten();
  ~OutputsWritten();
  OutputsWritten(const OutputsWritten&) = delete;
  OutputsWritten& operator=(const OutputsWritten&) = delete;

  const std::vector<std::string>& names() const { return names_; }

 private:
  friend Status WriteOutputFiles(const std::vector<std::string>&,
                                 const std::function<Status(std::span<ByteSink* const>)>&);
  std::vector<std::string> names_;
  OutputsWritten* outer_;
};

}  // namespace mirelva
