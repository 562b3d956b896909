// DNG files of a capture as it was recorded: one CFA image in the first
// directory, the samples at their own depth, uncompressed, with what a raw
// developer needs to render it (Bayer order, black and white levels, the
// white balance as shot and a colour matrix).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "core/formats.h"
#include "core/pattern.h"
#include "core/result.h"
#include "core/settings.h"
#include "output/image16.h"
#include "output/output_file.h"

namespace mirelva {

struct DngOptions {
  unsigned depth = 16;          // bits per sample of the capture, 8 to 16
  std::uint32_t black = 0;      // zero-light level, in sample units
  std::uint32_t white = 0;      // saturation level; 0 means 2^depth - 1
  double gains[3] = {1, 1, 1};  // R, G, B as shot; only their ratios count
  std::string software;         // "Mirelva" and the version
  // When the capture was taken, written as local time with its offset from
  // UTC, and the capture file's name; left out when unset or empty.
  std::optional<std::time_t> taken;
  std::string originalFileName;
};

// The writer core: `width` x `height` photosites in the Bayer order `order`,
// each row of them one row of `rows`, as the raw reader delivers it: at
// least `width` samples, left-justified (top bit at bit 15). Each stored
// sample is the row's value shifted down to `options.depth` bits, nothing
// else done to it. Fails for a depth, black or white level or gain out of
// range before anything is written.
Status WriteDng(ByteSink& sink, std::uint16_t width, std::uint16_t height, const CfaOrder& order,
                const DngOptions& options, Image16Rows& rows);

// The same in any pattern of red, green and blue, its tile the CFA's repeat;
// a monochrome one as a single-channel LinearRaw image.
Status WriteDng(ByteSink& sink, std::uint16_t width, std::uint16_t height, const Pattern& pattern,
                const DngOptions& options, Image16Rows& rows);

// Writes `named` + ".dng" (`settings.path` + ".dng" when `named` is empty)
// from the raw file itself, read a row at a time; every row is kept, an odd
// last one too. A file shorter than its settings need sets `warning`.
// `options.depth` is taken from the settings, the time taken from the raw
// file's modification time and the original file name from its name.
Status WriteDngFile(const RawSettings& settings, DngOptions options, std::string* warning = nullptr,
                    const std::string& named = {});

}  // namespace mirelva
