/*
 * Copies the parsed options into the plain settings record that decoding takes.
 */
#include "cli/cli_settings.h"

namespace mirelva::cli {

RawSettings SettingsOf(const Options& o) {
  RawSettings s;
  // Narrowing to 16 bits would turn 65537 into 1, so the range must be checked before this.
  s.width = static_cast<std::uint16_t>(o.width);
  s.height = static_cast<std::uint16_t>(o.height);
  s.layout = o.layout;
  s.cfa = o.cfa;
  s.gainR = static_cast<std::int32_t>(o.gains[0]);
  s.gainG = static_cast<std::int32_t>(o.gains[1]);
  s.gainB = static_cast<std::int32_t>(o.gains[2]);
  // A negative offset lowers every sample.
  s.obOffset = o.ob;
  s.outputDepth = o.outDepth;
  s.anyBytes = o.anyBytes;
  return s;
}

}  // namespace mirelva::cli
