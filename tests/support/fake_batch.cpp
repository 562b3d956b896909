/*
 * Supplies the settings and per-row answers that stand in for a dialog in batch tests. The
 * start-up values come from the shared setting limits, so they follow any change there.
 */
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

RawSettings WithGeometry(RawSettings base, unsigned width, unsigned height, InputDepth depth,
                         bool packed, CfaPattern cfa) {
  // Stored in 16 bits, so sizes must not exceed 65535.
  base.width = static_cast<std::uint16_t>(width);
  base.height = static_cast<std::uint16_t>(height);
  base.layout.depth = BitsOf(depth);
  base.layout.packing = packed ? Packing::kPacked : Packing::kAligned;
  base.cfa = cfa;
  return base;
}

RawSettings FakeSettings::ForRow(const std::string& path) {
  rows.push_back(path);
  // The row gets a copy carrying its own path; the stored values stay unchanged for the next row.
  RawSettings settings = values;
  settings.path = path;
  return settings;
}

void FakeSettings::SetGeometry(unsigned width, unsigned height, InputDepth depth, bool packed,
                               CfaPattern cfa) {
  // Gains, offset and other fields survive, since the moved settings are assigned back.
  values = WithGeometry(std::move(values), width, height, depth, packed, cfa);
}

}  // namespace mirelva::testing
