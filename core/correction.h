// Master dark and flat frames, applied to every row a reader decodes.
//
// A master is a 32-bit float TIFF of one sample per photosite in DN at the
// capture's depth, as the stack command writes it, or a raw capture in the
// capture's own layout, whose first frame is read. The dark is subtracted
// and the difference multiplied by the flat's gain: the mean of the flat over
// the photosites of the same channel of the pattern, divided by the flat at
// the photosite. Both happen on the decoded samples, before gains, offset and
// curve, so that every command and every output sees the same corrected
// samples.
//
// Each master is held whole, as one float per photosite, and shared by every
// reader of a run: the flat's channel means need all of it before its first
// row can be used, every frame and every band of a decode reads the same
// master again, and reading it from memory costs far less than decoding it
// anew for each of them. The price is four bytes a photosite per master,
// paid once a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/buffer.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

class Correction {
 public:
  // The masters `settings` name, read for captures of their layout and
  // pattern. The errors name the option and the file.
  // `option`, when given, is set to the name of the option whose master
  // failed ("dark").
  static Result<std::shared_ptr<const Correction>> Load(const RawSettings& settings,
                                                        std::string* option = nullptr);

  // Whether these masters were read for captures of `settings`.
  bool Fits(const RawSettings& settings) const;

  // Corrects the first `width` samples of row `y` of a frame, left-justified
  // 16-bit samples in and out: (sample - dark) x gain, rounded to the
  // nearest whole step of the 16-bit samples (halves up) once held to
  // 0..65535. At depths below 16 the steps below one DN keep what the
  // correction adds below it.
  void Apply(std::uint16_t* row, std::size_t y) const;

 private:
  Correction() = default;

  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  RawLayout layout_{};
  Pattern pattern_{};
  std::string darkPath_;
  std::string flatPath_;
  Buffer<float> dark_;  // in 16-bit sample units; empty: no dark
  Buffer<float> gain_;  // empty: no flat
};

// `settings` with their masters read, unless they are read already for
// these settings; settings that name no master are left as they are.
// `option` as for Correction::Load.
Status PrepareCorrection(RawSettings& settings, std::string* option = nullptr);

// A master's samples in DN at the depth of `settings`, `settings.width` x
// `settings.height`, row-major: a float TIFF or the first frame of a raw
// capture in the layout of `settings`. `option` names what the master is
// for in the errors ("--dark").
Result<Buffer<float>> ReadMaster(const std::string& path, const RawSettings& settings,
                                 const std::string& option);

}  // namespace mirelva
