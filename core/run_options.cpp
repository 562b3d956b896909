#include "core/run_options.h"

namespace mirelva {

RawSettings SettingsOf(const RunOptions& o) {
  RawSettings s;
  s.width = static_cast<std::uint16_t>(o.width);
  s.height = static_cast<std::uint16_t>(o.height);
  s.layout = o.layout;
  s.cfa = o.cfa;
  s.tile = o.tile;
  s.gainR = static_cast<std::int32_t>(o.gains[0]);
  s.gainG = static_cast<std::int32_t>(o.gains[1]);
  s.gainB = static_cast<std::int32_t>(o.gains[2]);
  // A negative offset lowers every sample.
  s.obOffset = o.ob;
  s.outputDepth = o.outDepth;
  s.anyBytes = o.anyBytes;
  // One frame asked for is the frame read; of several, the first, until a
  // loop over them hands out each.
  s.frame = o.frames.all ? 0 : o.frames.first;
  s.frameAlone = !o.frames.all && o.frames.first == o.frames.last;
  s.darkPath = o.darkFile;
  s.flatPath = o.flatFile;
  return s;
}

RunOptions OptionsOf(const RawSettings& settings) {
  RunOptions options;
  options.width = settings.width;
  options.height = settings.height;
  options.layout = settings.layout;
  if (FindCfaOrder(settings.cfa) || settings.cfa == CfaPattern::kTile) {
    options.cfa = settings.cfa;
    options.tile = settings.tile;
  }
  // A gain scales by its low 16 bits, which is what the option takes.
  options.gains = {DecodedGain(settings.gainR), DecodedGain(settings.gainG),
                   DecodedGain(settings.gainB)};
  options.ob = settings.obOffset;
  options.anyBytes = settings.anyBytes;
  options.frames = {.first = settings.frame, .last = settings.frame};
  options.darkFile = settings.darkPath;
  options.flatFile = settings.flatPath;
  return options;
}

}  // namespace mirelva
