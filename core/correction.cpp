/*
 * Takes a capture's dark and flat master frames from disk and corrects rows of 16-bit samples with
 * them: the dark is subtracted, then the flat's gain multiplied in. PrepareCorrection is the way
 * in; it keeps a loaded correction that still fits the settings and otherwise has Load read the
 * masters through ReadMaster, as a float TIFF or as a raw file in the capture's own layout. Both
 * readers return values in units of the input depth, which Load turns into an offset in
 * left-justified units and a gain without units. Apply then works row by row on that finished,
 * constant state.
 */
#include "core/correction.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/byte_source.h"
#include "core/frames.h"
#include "core/image_signature.h"
#include "core/raw_reader.h"
#include "core/target_clones.h"

namespace mirelva {
namespace {

std::string SizeText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Whether the file starts as a TIFF or a BigTIFF does, in either byte order.
bool StartsAsTiff(const std::string& path) {
  // A file that cannot be opened, or is shorter than four bytes, counts as no TIFF, so ReadMaster
  // sends it on to the raw reader, whose checks report the reason.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::array<unsigned char, 4> magic{};
  const std::size_t read = std::fread(magic.data(), 1, magic.size(), file);
  std::fclose(file);
  if (read != magic.size()) return false;
  // 42 marks a classic TIFF and 43 a BigTIFF; the number's low byte comes first after "II" and
  // last after "MM".
  const auto version = [](unsigned value) { return value == 42 || value == 43; };
  return (magic[0] == 'I' && magic[1] == 'I' && version(magic[2]) && magic[3] == 0) ||
         (magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && version(magic[3]));
}

// One failure can raise several libtiff errors, and the first is kept as the one nearest the
// cause. Returning 1 tells libtiff the message is dealt with, so its global handler does not print
// it as well.
int KeepFirstError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* message = static_cast<std::string*>(user);
  if (message->empty()) {
    std::array<char, 256> text{};
    std::vsnprintf(text.data(), text.size(), format, args);
    *message = text.data();
  }
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

Result<Buffer<float>> ReadFloatTiff(const std::string& path, const RawSettings& settings,
                                    const std::string& named) {
  // The error handler writes here through a pointer for as long as the TIFF is open. Declared
  // before `closing`, the string is destroyed after TIFFClose has run.
  std::string libtiffError;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepFirstError, &libtiffError);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  TIFF* tif = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  if (!tif) return Error{named + ": not a TIFF libtiff reads: " + libtiffError};
  const std::unique_ptr<TIFF, void (*)(TIFF*)> closing(tif, TIFFClose);

  std::uint32_t width = 0, height = 0;
  std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT;
  // A missing size tag leaves its 0 in place, and the comparison with the capture's size below
  // then refuses the file.
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  // Absent tags take the TIFF defaults of one sample, 1 bit and unsigned integer, so a file that
  // does not state its sample format is refused rather than read as float.
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  if (samples != 1 || bits != 32 || format != SAMPLEFORMAT_IEEEFP || TIFFIsTiled(tif))
    return Error{named + ": a TIFF of " + std::to_string(samples) + " sample(s) of " +
                 std::to_string(bits) + " bits" + (TIFFIsTiled(tif) ? " in tiles" : "") +
                 ", not a 32-bit float TIFF of one sample per photosite in strips"};
  if (width != settings.width || height != settings.height)
    return Error{named + " is " + SizeText(width, height) + ", the capture " +
                 SizeText(settings.width, settings.height)};
  // TIFFReadScanline writes this many bytes a call. A longer scanline would run past its row, and
  // past the buffer on the last one.
  if (TIFFScanlineSize64(tif) != static_cast<tmsize_t>(width) * 4)
    return Error{named + ": its rows are not " + std::to_string(width) + " samples"};

  Result<Buffer<float>> master = Buffer<float>::Allocate(std::size_t{width} * height);
  if (!master) return master.error();
  for (std::uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, master.value().data() + std::size_t{y} * width, y) < 0)
      return Error{named + ": cannot read row " + std::to_string(y) + ": " + libtiffError};
  }
  return master;
}

Result<Buffer<float>> ReadRawMaster(const std::string& path, const RawSettings& settings,
                                    const std::string& named) {
  // The master is read with the capture's size and layout, but from frame 0 and with no dark, flat
  // or correction of its own.
  RawSettings master = settings;
  master.path = path;
  master.frame = 0;
  master.frameAlone = false;
  master.darkPath.clear();
  master.flatPath.clear();
  master.correction.reset();
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  if (error) return Error{named + ": cannot read: " + error.message()};
  // A master's missing bytes would read as 0: a dark that subtracts
  // nothing there and a flat that divides by nothing.
  const std::uint64_t needed = ExpectedBytes(master.layout, master.width, master.height);
  if (length < needed)
    return Error{named + " holds " + std::to_string(length) + " bytes, a " +
                 SizeText(settings.width, settings.height) + " capture in this layout " +
                 std::to_string(needed)};
  {
    // The scope closes this source before the row reader opens the same file.
    Result<ByteSource> bytes = ByteSource::Open(path, needed, kLongestSignatureRead);
    if (!bytes) return Error{named + ": " + bytes.error().message};
    if (Status raw = CheckNotAnImage(bytes.value()); !raw)
      return Error{named + " " + raw.error().message + " nor a 32-bit float TIFF"};
  }
  // Checked above, whatever the capture's own settings say of images.
  master.anyBytes = true;
  Result<RawRowReader> reader = RawRowReader::Open(master);
  if (!reader) return Error{named + ": " + reader.error().message};
  // A plane row can be wider than the capture, so a whole one is read here and only its first
  // settings.width samples are kept.
  Result<Buffer<std::uint16_t>> row = Buffer<std::uint16_t>::Allocate(reader.value().planeWidth());
  if (!row) return row.error();
  Result<Buffer<float>> samples =
      Buffer<float>::Allocate(std::size_t{settings.width} * settings.height);
  if (!samples) return samples.error();
  // The reader's samples are left-justified in 16 bits. Shifting them back gives the units of the
  // input depth: at depth 12 the shift is 4, and 0xFFF0 becomes 4095.
  const unsigned shift = 16 - settings.layout.depth;
  for (std::size_t y = 0; y < settings.height; ++y) {
    reader.value().ReadRow(row.value().data());
    float* out = samples.value().data() + y * settings.width;
    for (std::size_t x = 0; x < settings.width; ++x)
      out[x] = static_cast<float>(row.value()[x] >> shift);
  }
  // Bytes past a failed read come back as 0, so the rows alone do not show the failure; it
  // surfaces here, before the samples are used.
  if (Status read = reader.value().Finish(nullptr); !read)
    return Error{named + ": " + read.error().message};
  return samples;
}

// The gain of every photosite: its channel's mean over the flat divided by
// its own. A photosite whose flat is not a positive number saw no light
// through the flat's optics (a dead photosite, a flat's own defect) and
// says nothing of its response: it is left as it is, with a gain of 1, and
// left out of its channel's mean.
void FlatToGain(Buffer<float>& flat, const RawSettings& settings, const Pattern& pattern) {
  const std::size_t width = settings.width;
  const std::size_t height = settings.height;
  const auto usable = [](float value) { return std::isfinite(value) && value > 0; };
  // Sums are kept by position in the pattern's tile, and positions of one channel are pooled
  // afterwards.
  std::array<double, kMaxTileSide * kMaxTileSide> sum{};
  std::array<std::uint64_t, kMaxTileSide * kMaxTileSide> count{};
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      if (const float value = flat[y * width + x]; usable(value)) {
        sum[pattern.PositionOf(x, y)] += value;
        ++count[pattern.PositionOf(x, y)];
      }
  std::array<float, kMaxTileSide * kMaxTileSide> mean{};
  for (const PatternChannel& channel : ChannelsOf(pattern)) {
    // Sums and counts are pooled, not the positions' means, so each usable photosite weighs the
    // same: 4000 over 4 and 1500 over 1 give 5500 / 5 = 1100, not 1250. A channel without usable
    // photosites gets 1, which avoids dividing by zero.
    double channelSum = 0;
    std::uint64_t channelCount = 0;
    for (std::uint8_t p : channel.positions) {
      channelSum += sum[p];
      channelCount += count[p];
    }
    for (std::uint8_t p : channel.positions)
      mean[p] = channelCount ? static_cast<float>(channelSum / channelCount) : 1.0f;
  }
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      // Gains overwrite the flat in place, so this pass must follow the summing. With a mean of
      // 1000, a photosite at 800 gets 1.25.
      float& value = flat[y * width + x];
      value = usable(value) ? mean[pattern.PositionOf(x, y)] / value : 1.0f;
    }
}

// Every sample of every frame passes here: written without branches, so
// that it runs a vector of samples at a time.
template <bool kDark, bool kGain>
MIRELVA_TARGET_CLONES void CorrectRow(std::uint16_t* row, const float* dark, const float* gain,
                                      std::size_t width) {
  // With a dark of 160 and a gain of 1.25, a sample of 8000 becomes 7840, then 9800. A pointer
  // whose template flag is false is not read and may be null.
  for (std::size_t x = 0; x < width; ++x) {
    float value = row[x];
    if constexpr (kDark) value -= dark[x];
    if constexpr (kGain) value *= gain[x];
    // Held first, so the rounding's half step cannot carry past 65535.
    value = std::min(std::max(value, 0.0f), 65535.0f);
    // The value is not negative here, so adding a half and truncating rounds to nearest: 100.6
    // becomes 101.
    row[x] = static_cast<std::uint16_t>(static_cast<std::int32_t>(value + 0.5f));
  }
}

}  // namespace

Result<Buffer<float>> ReadMaster(const std::string& path, const RawSettings& settings,
                                 const std::string& option) {
  const std::string named = option + ": " + path;
  return StartsAsTiff(path) ? ReadFloatTiff(path, settings, named)
                            : ReadRawMaster(path, settings, named);
}

Result<std::shared_ptr<const Correction>> Correction::Load(const RawSettings& settings,
                                                           std::string* option) {
  // Depth 0 has to be turned away first, as the shifts by 16 - depth rely on a real depth.
  if (settings.layout.depth == 0) return Error{"no input depth selected"};
  std::shared_ptr<Correction> correction(new Correction());
  // Everything Fits compares is recorded here; a new setting that changes the loaded masters
  // belongs in both places.
  correction->width_ = settings.width;
  correction->height_ = settings.height;
  correction->layout_ = settings.layout;
  correction->pattern_ = PatternOf(settings.cfa, settings.tile);
  correction->darkPath_ = settings.darkPath;
  correction->flatPath_ = settings.flatPath;
  if (!settings.darkPath.empty()) {
    Result<Buffer<float>> dark = ReadMaster(settings.darkPath, settings, "--dark");
    if (!dark) {
      // `option` is set only when a master fails to load, to tell the caller which of the two it
      // was.
      if (option) *option = "dark";
      return dark.error();
    }
    // In the units of the left-justified samples it is taken from.
    const auto scale = static_cast<float>(1u << (16 - settings.layout.depth));
    // At depth 12 the scale is 16, so a dark of 10 subtracts 160. A value that is not finite
    // subtracts nothing.
    for (std::size_t i = 0; i < dark.value().size(); ++i) {
      float& value = dark.value()[i];
      value = std::isfinite(value) ? value * scale : 0.0f;
    }
    correction->dark_ = std::move(dark.value());
  }
  if (!settings.flatPath.empty()) {
    Result<Buffer<float>> flat = ReadMaster(settings.flatPath, settings, "--flat");
    if (!flat) {
      if (option) *option = "flat";
      return flat.error();
    }
    // The gain is a ratio of flat values, so unlike the dark it needs no scaling to the
    // left-justified units.
    FlatToGain(flat.value(), settings, correction->pattern_);
    correction->gain_ = std::move(flat.value());
  }
  return std::shared_ptr<const Correction>(std::move(correction));
}

// Masters are compared by path, not by content: a file rewritten under the same name still fits.
bool Correction::Fits(const RawSettings& settings) const {
  return width_ == settings.width && height_ == settings.height && layout_ == settings.layout &&
         pattern_ == PatternOf(settings.cfa, settings.tile) && darkPath_ == settings.darkPath &&
         flatPath_ == settings.flatPath;
}

// `row` holds at least width_ left-justified samples of capture row `y`, which must be below
// height_; samples past width_ stay as they are. An empty buffer means that master was not given,
// and with neither the row is unchanged.
void Correction::Apply(std::uint16_t* row, std::size_t y) const {
  const float* dark = dark_.size() ? dark_.data() + y * width_ : nullptr;
  const float* gain = gain_.size() ? gain_.data() + y * width_ : nullptr;
  if (dark && gain) {
    CorrectRow<true, true>(row, dark, gain, width_);
  } else if (dark) {
    CorrectRow<true, false>(row, dark, gain, width_);
  } else if (gain) {
    CorrectRow<false, true>(row, dark, gain, width_);
  }
}

// Without master paths, a correction left from earlier settings is dropped. If loading fails,
// settings.correction keeps what it held, so the caller must heed the returned status.
Status PrepareCorrection(RawSettings& settings, std::string* option) {
  if (settings.darkPath.empty() && settings.flatPath.empty()) {
    settings.correction.reset();
    return Ok();
  }
  if (settings.correction && settings.correction->Fits(settings)) return Ok();
  Result<std::shared_ptr<const Correction>> loaded = Correction::Load(settings, option);
  if (!loaded) return loaded.error();
  settings.correction = std::move(loaded.value());
  return Ok();
}

}  // namespace mirelva
