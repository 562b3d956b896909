/*
 * Converts small raw captures to DNG and lets dcraw and exiftool, which share no code with the
 * writer, say what the files contain. Each test writes a capture into a temporary folder, calls
 * WriteDngFile, and looks for the result beside the capture under the same name with .dng added.
 * The tools' printed output is compared as text, and a test whose main tool is not installed is
 * skipped. The last test needs no tool: it checks that impossible levels are refused and leave no
 * file.
 */
#include "output/dng_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "tests/output/external_tools.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::HaveTool;
using testing::Quoted;
using testing::RunCommand;
using testing::TempDir;

struct DngCase {
  const char* name;
  unsigned bits;
  InputDepth depth;
  bool packed;
  CfaPattern cfa;
  unsigned width, height;
  const char* dcrawPattern;  // as `dcraw -i -v` names the order
};

void PrintTo(const DngCase& c, std::ostream* os) {
  *os << c.name;
}

class DngRoundTrip : public ::testing::TestWithParam<DngCase> {
 protected:
  // GoogleTest builds a new fixture for each case, so each one works in a folder of its own.
  TempDir dir;
};

// dcraw is the reader every raw developer descends from: in document mode it
// hands back the stored samples untouched.
TEST_P(DngRoundTrip, DcrawReadsBackTheCapturesSamples) {
  // A missing tool skips the test instead of failing it, so the suite still runs on machines
  // without dcraw.
  if (!HaveTool("dcraw")) GTEST_SKIP() << "dcraw is not installed (apt-get install dcraw)";
  const DngCase& c = GetParam();
  std::vector<std::uint16_t> samples =
      testing::RandomSamples(std::size_t{c.width} * c.height, c.bits, c.width * 131 + c.height);
  // Random samples may miss the largest value, 4095 for 12 bits or 65535 for 16, where a scaling
  // or clipping step would show first.
  samples[0] = static_cast<std::uint16_t>((1u << c.bits) - 1);  // the top value survives
  const std::string input = (dir / "capture.raw").string();
  testing::WriteFile(input, testing::EncodeRaw(samples, c.width, c.height, c.bits, c.packed));

  RawSettings settings = testing::WithGeometry({}, c.width, c.height, c.depth, c.packed, c.cfa);
  settings.path = input;
  DngOptions options;
  options.software = "Mirelva test";
  std::string warning;
  // The settings describe exactly the capture just encoded, so the writer has nothing to warn
  // about.
  const Status written = WriteDngFile(settings, options, &warning);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(warning, "");

  const std::string dng = Quoted(input + ".dng");
  // -D asks for the unscaled samples without interpolation, -4 for 16-bit linear output and -c for
  // standard output, where RunCommand picks it up.
  const testing::CommandOutput document = RunCommand("dcraw -D -4 -c " + dng);
  ASSERT_EQ(document.status, 0) << document.out;
  unsigned width = 0, height = 0;
  const std::vector<std::uint16_t> read = testing::ParsePgm16(document.out, width, height);
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  EXPECT_EQ(read, samples);

  // The pattern needs a check of its own: document mode returns the same samples whichever Bayer
  // order the file names.
  const testing::CommandOutput info = RunCommand("dcraw -i -v " + dng);
  EXPECT_NE(info.out.find(std::string("Filter pattern: ") + c.dcrawPattern), std::string::npos)
      << info.out;
}

// The cases cover the four Bayer orders, packed and unpacked samples, and odd sizes. In the packed
// ones a row does not fill whole bytes: 33 samples of 12 bits take 49.5 bytes, 22 of 10 bits take
// 27.5.
INSTANTIATE_TEST_SUITE_P(Geometries, DngRoundTrip,
                         ::testing::Values(DngCase{"Aligned16Rggb", 16, InputDepth::k16, false,
                                                   CfaPattern::kRggb, 32, 22, "RG/GB"},
                                           DngCase{"Packed12GrbgOddSize", 12, InputDepth::k12, true,
                                                   CfaPattern::kGrbg, 33, 23, "GR/BG"},
                                           DngCase{"Packed10Gbrg", 10, InputDepth::k10, true,
                                                   CfaPattern::kGbrg, 22, 22, "GB/RG"},
                                           DngCase{"Aligned8BggrOddHeight", 8, InputDepth::k8,
                                                   false, CfaPattern::kBggr, 40, 25, "BG/GR"},
                                           // Rows of 6000 bytes: the image is cut into strips.
                                           DngCase{"Aligned16ManyStrips", 16, InputDepth::k16,
                                                   false, CfaPattern::kRggb, 3000, 30, "RG/GB"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DngTags, ExiftoolFindsNothingToWarnAbout) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  TempDir dir;
  const std::string input = (dir / "capture.raw").string();
  // Only the tags are examined here. With every byte alike, each 16-bit sample is 0x1212 in either
  // byte order.
  testing::WriteFile(input, std::vector<std::uint8_t>(std::size_t{2} * 32 * 24, 0x12));
  RawSettings settings{.width = 32,
                       .height = 24,
                       .layout = {.depth = 16},
                       .cfa = CfaPattern::kGrbg,
                       .gainR = 256,
                       .gainG = 256,
                       .gainB = 256,
                       .path = input};
  DngOptions options;
  options.black = 64;
  options.white = 4000;
  options.gains[0] = 2.0;
  options.gains[2] = 1.6;
  options.software = "Mirelva test";
  ASSERT_TRUE(WriteDngFile(settings, options).ok());

  // Without -a exiftool would hide repeated warnings.
  const testing::CommandOutput validate =
      RunCommand("exiftool -validate -warning -a " + Quoted(input + ".dng"));
  EXPECT_EQ(validate.status, 0);
  EXPECT_EQ(validate.out.find("Warning"), std::string::npos) << validate.out;
  const testing::CommandOutput tags = RunCommand(
      "exiftool -s -DNGVersion -BlackLevel -WhiteLevel -AsShotNeutral -CFAPattern2 "
      "-UniqueCameraModel -PhotometricInterpretation " +
      Quoted(input + ".dng"));
  // With -s exiftool pads the tag names to a fixed column, so the run of spaces is part of the
  // text to match.
  EXPECT_NE(tags.out.find("DNGVersion                      : 1.4.0.0"), std::string::npos)
      << tags.out;
  EXPECT_NE(tags.out.find("BlackLevel                      : 64"), std::string::npos);
  EXPECT_NE(tags.out.find("WhiteLevel                      : 4000"), std::string::npos);
  // The neutral colour is the reciprocal of the gains: 1 / 2.0 = 0.5 for red and 1 / 1.6 = 0.625
  // for blue, with green at 1.
  EXPECT_NE(tags.out.find("AsShotNeutral                   : 0.5 1 0.625"), std::string::npos);
  // The codes are 0 for red, 1 for green and 2 for blue, so GRBG reads 1 0 and then 2 1.
  EXPECT_NE(tags.out.find("CFAPattern2                     : 1 0 2 1"), std::string::npos);
  EXPECT_NE(tags.out.find("Mirelva raw capture"), std::string::npos);
}

// The process's local time zone for as long as it lives; children started
// meanwhile inherit it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The value is copied into a string before setenv runs, because the pointer from getenv may
    // not outlive a change to the variable.
    if (const char* before = std::getenv("TZ")) before_ = before;
    setenv("TZ", zone, 1);
    // Makes the C library take up the new zone; changing the variable alone need not affect later
    // conversions to local time.
    tzset();
  }
  // Puts the old zone back, or removes the variable if there was none, so that later tests in the
  // process see the environment they started with.
  ~ScopedTimeZone() {
    if (before_)
      setenv("TZ", before_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which differs from being set to an empty string.
  std::optional<std::string> before_;
};

// Raw developers sort and name captures by when they were taken and what
// they were called: the capture file's modification time, as local time
// with its offset from UTC, and its name without the folder.
TEST(DngTags, CarryTheCapturesTimeAndName) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  // Half an hour off the hour: UTC written as local time, or an offset in
  // whole hours, shows.
  const ScopedTimeZone zone("XST-05:30");
  TempDir dir;
  const std::string input = (dir / "capture 7.raw").string();
  testing::WriteFile(input, std::vector<std::uint8_t>(std::size_t{2} * 32 * 24, 0x12));
  // 2024-03-05 14:07:09 UTC.
  const timespec modified[2] = {{1709647629, 0}, {1709647629, 0}};
  // Has to come after the capture is written, since writing sets the modification time to the
  // present. The first entry is the access time, the second the modification time.
  ASSERT_EQ(utimensat(AT_FDCWD, input.c_str(), modified, 0), 0);
  RawSettings settings =
      testing::WithGeometry({}, 32, 24, InputDepth::k16, false, CfaPattern::kRggb);
  settings.path = input;
  ASSERT_TRUE(WriteDngFile(settings, DngOptions{}).ok());

  const std::string dng = Quoted(input + ".dng");
  const testing::CommandOutput tags = RunCommand(
      "exiftool -s3 -a -IFD0:ModifyDate -ExifIFD:DateTimeOriginal -ExifIFD:OffsetTime "
      "-ExifIFD:OffsetTimeOriginal -IFD0:OriginalRawFileName " +
      dng);
  // In POSIX zone strings a minus sign means east of Greenwich, so XST-05:30 is 5 hours 30 minutes
  // ahead of UTC and 14:07:09 becomes 19:37:09. With -s3 only the values are printed, one to a
  // line in the order asked for.
  EXPECT_EQ(tags.out, "2024:03:05 19:37:09\n2024:03:05 19:37:09\n+05:30\n+05:30\ncapture 7.raw\n");
  const testing::CommandOutput validate = RunCommand("exiftool -validate -warning -a " + dng);
  EXPECT_EQ(validate.out.find("Warning"), std::string::npos) << validate.out;
  // An extra check when dcraw is there too; its absence does not skip the exiftool checks already
  // made. The day is padded to two characters, hence the two spaces before the 5.
  if (HaveTool("dcraw")) {
    const testing::CommandOutput info = RunCommand("dcraw -i -v " + dng);
    EXPECT_NE(info.out.find("Timestamp: Tue Mar  5 19:37:09 2024"), std::string::npos) << info.out;
  }
}

TEST(DngLevels, RefusesLevelsThatDoNotFitTheDepth) {
  TempDir dir;
  RawSettings settings{.width = 32,
                       .height = 24,
                       .layout = {.depth = 12},
                       .cfa = CfaPattern::kRggb,
                       .gainR = 256,
                       .gainG = 256,
                       .gainB = 256,
                       .path = (dir / "missing.raw").string()};
  // The capture exists and is long enough for 32 x 24 samples, 1152 bytes packed or 1536 at two
  // bytes each, so a lack of data cannot be the cause of the error.
  testing::WriteFile(settings.path, std::vector<std::uint8_t>(2000, 0));
  DngOptions options;
  options.white = 4096;  // 12-bit samples top out at 4095
  const Status status = WriteDngFile(settings, options);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("white level 4096"), std::string::npos)
      << status.error().message;
  // A refusal must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(settings.path + ".dng"));
}

}  // namespace
}  // namespace mirelva
