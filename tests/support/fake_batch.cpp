#include "tests/support/fake_batch.h"

#include "core/setting_limits.h"

namespace mirelva::testing {

RawSettings StartUpSettings() {
  RawSettings s;
  s.width = setting::kWidth.start;
  s.height = setting::kHeight.start;
  s.layout.depth = BitsOf(setting::kStartDepth);
  s.cfa = setting::kStartCfa;
  s.gainR = s.gainG = s.gainB = setting::kGain.start;
  s.obOffset = setting::kOffset.start;
  s.outputDepth = setting::kStartOutputDepth;
  return s;
}

RawSettings FakeSettings::ForRow(const std::string& path) {
  rows.push_back(path);
  RawSettings settings = values;
  settings.path = path;
  return settings;
}

void FakeSettings::SetGeometry(unsigned width, unsigned height, InputDepth depth, bool packed,
                               CfaPattern cfa) {
  values.width = static_cast<std::uint16_t>(width);
  values.height = static_cast<std::uint16_t>(height);
  values.layout.depth = BitsOf(depth);
  values.layout.packing = packed ? Packing::kPacked : Packing::kAligned;
  values.cfa = cfa;
}

}  // namespace mirelva::testing
