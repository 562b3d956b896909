#include "output/dng_writer.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/raw_reader.h"
#include "output/tiff_stream.h"

namespace mirelva {
namespace {

// A camera whose raw red, green and blue are the linear sRGB primaries: the
// matrix from CIE XYZ (D65) to linear sRGB, row by row. A developer that
// knows nothing better about the sensor renders such a capture with
// plausible colours.
constexpr std::array<float, 9> kGenericColorMatrix = {
    3.2406f,  -1.5372f, -0.4986f,  //
    -0.9689f, 1.8758f,  0.0415f,   //
    0.0557f,  -0.2040f, 1.0570f,
};
constexpr std::uint16_t kIlluminantD65 = 21;

// CFAPattern colour codes: 0 red, 1 green, 2 blue, by their letters. A
// DNG's colour planes are these three; infrared and clear photosites have
// no code a developer would read.
constexpr std::string_view kCfaLetters = "RGB";

// The DNG photometric interpretation of a monochrome image.
constexpr std::uint16_t kLinearRaw = 34892;

// A moment as Exif writes a camera's clock: the local date and time, which
// is what the photographer's watch showed, and apart from it the offset of
// that local time from UTC, "+HH:MM". None for a year that four digits do
// not hold.
struct ExifTime {
  char dateTime[20];  // "YYYY:MM:DD HH:MM:SS"
  char offset[8];
};

std::optional<ExifTime> LocalExifTime(std::time_t moment) {
  std::tm local{};
  if (!localtime_r(&moment, &local)) return std::nullopt;
  ExifTime time{};
  if (std::strftime(time.dateTime, sizeof time.dateTime, "%Y:%m:%d %H:%M:%S", &local) != 19)
    return std::nullopt;
  const long minutes = std::labs(local.tm_gmtoff / 60);
  std::snprintf(time.offset, sizeof time.offset, "%c%02ld:%02ld", local.tm_gmtoff < 0 ? '-' : '+',
                minutes / 60 % 100, minutes % 60);
  return time;
}

// The written Exif directory's values stay with the handle until freed:
// starting the image's directory does not free them.
bool FreedForImage(TIFF* tif) {
  TIFFFreeDirectory(tif);
  return TIFFCreateDirectory(tif) == 0;
}

// The Exif directory with the moment the capture was taken, written before
// the image's own directory: the image's directory points at it, and a file
// that is streamed front to back cannot go back to fill that in later.
// Starts the image's directory afresh.
bool WriteExifDirectory(TIFF* tif, const ExifTime& taken, std::uint64_t* offset) {
  // The version that defines the offset tags.
  static const char kExifVersion[4] = {'0', '2', '3', '1'};
  return TIFFCreateEXIFDirectory(tif) == 0 &&
         TIFFSetField(tif, EXIFTAG_EXIFVERSION, kExifVersion) &&
         TIFFSetField(tif, EXIFTAG_DATETIMEORIGINAL, taken.dateTime) &&
         TIFFSetField(tif, EXIFTAG_OFFSETTIME, taken.offset) &&
         TIFFSetField(tif, EXIFTAG_OFFSETTIMEORIGINAL, taken.offset) &&
         TIFFWriteCustomDirectory(tif, offset) && FreedForImage(tif);
}

class ShiftedRows final : public TiffRowSource {
 public:
  ShiftedRows(Image16Rows& rows, std::uint16_t width, unsigned shift)
      : rows_(rows), width_(width), shift_(shift), row_(width) {}

  const std::uint8_t* Row(std::size_t row) override {
    const std::uint16_t* in = rows_.Row(row);
    for (std::size_t x = 0; x < width_; ++x)
      row_[x] = static_cast<std::uint16_t>(in[x] >> shift_);
    return reinterpret_cast<const std::uint8_t*>(row_.data());
  }

 private:
  Image16Rows& rows_;
  std::uint16_t width_;
  unsigned shift_;
  std::vector<std::uint16_t> row_;
};

class ReaderRows final : public Image16Rows {
 public:
  ReaderRows(RawRowReader& reader) : reader_(reader), row_(reader.planeWidth()) {}
  const std::uint16_t* Row(std::size_t) override {
    reader_.ReadRow(row_.data());
    return row_.data();
  }

 private:
  RawRowReader& reader_;
  std::vector<std::uint16_t> row_;
};

}  // namespace

Status WriteDng(ByteSink& sink, std::uint16_t width, std::uint16_t height, const CfaOrder& order,
                const DngOptions& options, Image16Rows& rows) {
  return WriteDng(sink, width, height, PatternOf(order), options, rows);
}

Status WriteDng(ByteSink& sink, std::uint16_t width, std::uint16_t height, const Pattern& cfa,
                const DngOptions& options, Image16Rows& rows) {
  if (Status carried = DngCarries(cfa); !carried) return carried;
  const bool mono = IsMonochrome(cfa);
  if (options.depth < 8 || options.depth > 16)
    return Error{"sample depth " + std::to_string(options.depth) + " is not between 8 and 16"};
  const std::uint32_t maximum = (1u << options.depth) - 1;
  const std::uint32_t white = options.white == 0 ? maximum : options.white;
  if (white > maximum || options.black >= white)
    return Error{"black level " + std::to_string(options.black) + " and white level " +
                 std::to_string(white) + " do not fit " + std::to_string(options.depth) +
                 "-bit samples"};
  for (double gain : options.gains)
    if (!(gain > 0)) return Error{"colour gains must be above 0"};
  if (width == 0 || height == 0) return Error{"an empty image has no DNG"};

  const std::uint8_t dngVersion[4] = {1, 4, 0, 0};
  const std::uint8_t backwardVersion[4] = {1, 1, 0, 0};
  // Rows first, then columns.
  const std::uint16_t repeatDim[2] = {cfa.height, cfa.width};
  std::array<std::uint8_t, kMaxTileSide * kMaxTileSide> pattern{};
  for (std::size_t i = 0; i < cfa.size(); ++i)
    pattern[i] = static_cast<std::uint8_t>(kCfaLetters.find(cfa.letters[i]));
  const std::uint8_t planeColour[3] = {0, 1, 2};
  float black = static_cast<float>(options.black);
  std::uint32_t whiteLevel = white;
  float neutral[3] = {static_cast<float>(options.gains[1] / options.gains[0]), 1.0f,
                      static_cast<float>(options.gains[1] / options.gains[2])};
  std::array<float, 9> matrix = kGenericColorMatrix;
  const std::optional<ExifTime> taken =
      options.taken ? LocalExifTime(*options.taken) : std::nullopt;
  const std::string& original = options.originalFileName;
  const auto tags = [&](TIFF* tif) {
    std::uint64_t exif = 0;
    if (taken && !WriteExifDirectory(tif, *taken, &exif)) return false;
    return TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0) &&
           TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t{width}) &&
           TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t{height}) &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, mono ? kLinearRaw : PHOTOMETRIC_CFA) &&
           TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
           TIFFSetField(tif, TIFFTAG_MAKE, "Mirelva") &&
           TIFFSetField(tif, TIFFTAG_MODEL, "raw capture") &&
           TIFFSetField(tif, TIFFTAG_SOFTWARE, options.software.c_str()) &&
           TIFFSetField(tif, TIFFTAG_DNGVERSION, dngVersion) &&
           TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, backwardVersion) &&
           TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Mirelva raw capture") &&
           // A monochrome image has one colour plane and no colour to calibrate.
           (mono ||
            (TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeatDim) &&
             TIFFSetField(tif, TIFFTAG_CFAPATTERN, static_cast<int>(cfa.size()), pattern.data()) &&
             TIFFSetField(tif, TIFFTAG_CFAPLANECOLOR, 3, planeColour) &&
             TIFFSetField(tif, TIFFTAG_CFALAYOUT, 1))) &&
           TIFFSetField(tif, TIFFTAG_BLACKLEVEL, 1, &black) &&
           TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &whiteLevel) &&
           (mono || (TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, matrix.data()) &&
                     TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, kIlluminantD65) &&
                     TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral))) &&
           (!taken || (TIFFSetField(tif, TIFFTAG_DATETIME, taken->dateTime) &&
                       TIFFSetField(tif, TIFFTAG_EXIFIFD, exif))) &&
           // A name of bytes, as the file system holds it, ended by a zero.
           (original.empty() ||
            TIFFSetField(tif, TIFFTAG_ORIGINALRAWFILENAME,
                         static_cast<std::uint32_t>(original.size() + 1), original.c_str()));
  };
  ShiftedRows stored(rows, width, 16 - options.depth);
  return WriteTiffStream(sink, std::size_t{2} * width, height, tags, stored);
}

Status WriteDngFile(const RawSettings& settings, DngOptions options, std::string* warning,
                    const std::string& named) {
  const std::string name = (named.empty() ? settings.path : named) + ".dng";
  if (settings.layout.depth == 0 ||
      (!FindCfaOrder(settings.cfa) && settings.cfa != CfaPattern::kTile))
    return OutputError(name, "no sample depth or Bayer order chosen");
  const Pattern pattern = PatternOf(settings.cfa, settings.tile);
  if (Status carried = DngCarries(pattern); !carried) return carried;
  options.depth = settings.layout.depth;
  if (struct stat info{}; stat(settings.path.c_str(), &info) == 0) options.taken = info.st_mtime;
  options.originalFileName = std::filesystem::path(settings.path).filename().string();
  Result<RawRowReader> reader = RawRowReader::Open(settings);
  if (!reader) return reader.error();
  return WriteOutputFile(name, [&](ByteSink& sink) -> Status {
    ReaderRows rows(reader.value());
    Status written = WriteDng(sink, settings.width, settings.height, pattern, options, rows);
    if (!written) return written;
    return reader.value().Finish(warning);
  });
}

}  // namespace mirelva
