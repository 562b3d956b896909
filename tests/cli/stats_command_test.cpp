#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/json_output.h"
#include "tests/support/raw_encoder.h"
#include "tests/support/run_cli.h"
#include "tests/view/capture_fixture.h"
#include "view/capture.h"
#include "view/statistics.h"

namespace mirelva {
namespace {

using commands::StatisticsJson;
using testing::RunCli;
using testing::TempDir;

// 40 x 6 photosites of 12 bits, packed, GBRG: the whole image holds 60
// samples of each channel.
struct StatsFixture {
  StatsFixture() {
    std::vector<std::uint16_t> samples = testing::RandomSamples(40 * 6, 12, 5);
    samples[0] = 4095;  // clipped, at the top-left G
    path = (dir.path() / "scene.raw").string();
    testing::WriteFile(path, testing::EncodeRaw(samples, 40, 6, 12, true));
  }

  // What the viewer shows for `region` of the file: the same capture code.
  RegionStatistics Expected(const Region& region) const {
    RawSettings settings;
    settings.path = path;
    settings.width = 40;
    settings.height = 6;
    settings.layout = {.depth = 12, .packing = Packing::kPacked};
    settings.cfa = CfaPattern::kGbrg;
    settings.gainR = settings.gainG = settings.gainB = 256;
    GammaTable curve;
    ResetCurve(curve);
    Result<Capture> capture = Capture::Open(settings, curve);
    EXPECT_TRUE(capture.ok());
    Result<RegionStatistics> stats = MeasureRegion(capture.value(), region);
    EXPECT_TRUE(stats.ok());
    return stats.value();
  }

  TempDir dir;
  std::string path;
  const std::vector<std::string> geometry = {"stats",   "--width", "40",       "--height", "6",
                                             "--depth", "12",      "--packed", "--cfa",    "gbrg"};
};

std::vector<std::string> With(std::vector<std::string> args,
                              std::initializer_list<std::string> more) {
  args.insert(args.end(), more);
  return args;
}

TEST(StatsCommand, WholeImageAsTextBlocksOnePerFile) {
  StatsFixture f;
  const testing::CliRun run = RunCli(With(f.geometry, {f.path, f.path}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const RegionStatistics stats = f.Expected({0, 0, 40, 6});
  const std::string block = FormatStatisticsText(f.path, stats);
  EXPECT_EQ(run.out, block + "\n" + block);
  // The text names the region measured and counts every sample once.
  const std::string head = f.path + "  region 0,0,40,6  (";
  EXPECT_EQ(block.substr(0, head.size()), head);
  for (const ChannelStatistics& channel : stats.channels)
    EXPECT_EQ(channel.count, 60u);
  EXPECT_GT(stats.channels[kGb].clippedPercent, 0);
}

TEST(StatsCommand, RegionAsJsonLinesAndFailuresApart) {
  StatsFixture f;
  const std::string missing = (f.dir.path() / "missing.raw").string();
  const testing::CliRun run =
      RunCli(With(f.geometry, {"--region", "3,1,5,4", "--json", f.path, missing, f.path}));
  EXPECT_EQ(run.exitCode, 1);
  const std::string line = StatisticsJson(f.path, f.Expected({3, 1, 5, 4})) + "\n";
  EXPECT_EQ(run.out, line + line);
  EXPECT_NE(line.find("\"region\":{\"x\":3,\"y\":1,\"width\":5,\"height\":4}"), std::string::npos)
      << line;
  EXPECT_EQ(run.err.rfind("mirelva-cli: " + missing + ": ", 0), 0u) << run.err;
}

// A 10-bit capture whose samples are all 64 but one 1023: in DN by default,
// less --black when given, and as the widened 16-bit values on request.
TEST(StatsCommand, ValuesInTheInputsUnits) {
  TempDir dir;
  std::vector<std::uint16_t> samples(8 * 4, 64);
  samples[0] = 1023;  // red
  const std::string path = (dir.path() / "flat.raw").string();
  testing::WriteFile(path, testing::EncodeRaw(samples, 8, 4, 10, false));
  const std::vector<std::string> args = {"stats",   "--width", "8",     "--height", "4",
                                         "--depth", "10",      "--cfa", "rggb",     path};
  struct Case {
    std::vector<std::string> options;
    const char* units;
    const char* red;    // the R line: count mean stddev min max clipped%
    const char* green;  // the Gr line
  };
  const Case cases[] = {
      {{},
       "DN at 10 bits",
       "R  8  183.875  317.159  64  1023  12.5000",
       "Gr  8  64.000  0.000  64  64  0.0000"},
      {{"--black", "64"},
       "DN at 10 bits, black 64 subtracted",
       "R  8  119.875  317.159  0  959  12.5000",
       "Gr  8  0.000  0.000  0  0  0.0000"},
      {{"--units", "16bit"},
       "16-bit values",
       "R  8  11768.000  20298.204  4096  65472  12.5000",
       "Gr  8  4096.000  0.000  4096  4096  0.0000"},
      {{"--units", "16bit", "--black", "64"},
       "16-bit values, black 64 subtracted",
       "R  8  7672.000  20298.204  0  61376  12.5000",
       "Gr  8  0.000  0.000  0  0  0.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    std::vector<std::string> text = args;
    text.insert(text.end(), c.options.begin(), c.options.end());
    const testing::CliRun run = RunCli(text);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("(") + c.units + ")\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string(c.red) + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(std::string(c.green) + "\n"), std::string::npos) << run.out;

    text.push_back("--json");
    const testing::CliRun json = RunCli(text);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // Plain 16-bit values are the JSON of old, with no units key.
    const std::string key = std::string("\"units\":\"") + c.units + "\"}";
    if (std::string(c.units) == "16-bit values")
      EXPECT_EQ(json.out.find("\"units\""), std::string::npos) << json.out;
    else
      EXPECT_NE(json.out.find(key), std::string::npos) << json.out;
  }
  // Only stats and dng take a black level.
  EXPECT_NE(RunCli({"bmp", "--black", "64", path})
                .err.find("--black is for the dng command and for stats, which subtracts it"),
            std::string::npos);
}

// The green patch at 4095 under a negative offset and gains: clipped is
// counted on the raw samples, in the text and the JSON, and from --white
// when given; the level is said beside the figures.
TEST(StatsCommand, ClippedIsTheRawSampleAtTheTopOrAtTheWhiteLevel) {
  TempDir dir;
  const std::string path = (dir.path() / "patch.raw").string();
  testing::WriteFile(path, testing::EncodeRaw(testing::GreenPatchSamples(), 40, 32, 12, false));
  const std::vector<std::string> args = {"stats",       "--width", "40",    "--height", "32",
                                         "--depth",     "12",      "--cfa", "grbg",     "--gains",
                                         "300,200,180", "--ob",    "-64",   path};
  struct Case {
    std::vector<std::string> options;
    const char* header;
    std::array<double, 4> percent;  // R, Gr, Gb, B
    unsigned level;
  };
  const Case cases[] = {
      {{}, "clipped% (raw at 4095)", {0, 50, 48.4375, 0}, 4095},
      {{"--units", "16bit"}, "clipped% (raw at 4095)", {0, 50, 48.4375, 0}, 4095},
      {{"--white", "4000"}, "clipped% (raw >= 4000)", {100, 50, 48.4375, 0}, 4000},
  };
  for (const Case& c : cases) {
    std::vector<std::string> text = args;
    text.insert(text.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.header + std::to_string(c.options.size()));
    const testing::CliRun run = RunCli(text);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        run.out.find(std::string("channel  count  mean  stddev  min  max  ") + c.header + "\n"),
        std::string::npos)
        << run.out;
    text.push_back("--json");
    const testing::CliRun json = RunCli(text);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json line = nlohmann::json::parse(json.out);
    for (unsigned ch = 0; ch < 4; ++ch)
      EXPECT_EQ(line["channels"][kChannelNames[ch]]["clipped_percent"], c.percent[ch])
          << kChannelNames[ch];
    EXPECT_EQ(line["clip_level"], c.level);
  }
  // A white level is a sample of the capture's depth, and only stats and
  // dng take one.
  std::vector<std::string> above = args;
  above.insert(above.end(), {"--white", "4096"});
  const testing::CliRun refused = RunCli(above);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("--white: 4096 is above the largest 12-bit sample, 4095"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(RunCli({"bmp", "--white", "4000", path}).err.find("--white is for the dng command"),
            std::string::npos);
}

TEST(StatsCommand, BadRegionsAreRefused) {
  StatsFixture f;
  struct Case {
    const char* region;
    int exitCode;
    const char* says;
  };
  // A malformed region reads no file; one beyond the image fails that file.
  const Case cases[] = {
      {"1,2,3", 2, "--region: region \"1,2,3\" is not X,Y,W,H"},
      {"0,0,0,4", 2, "--region: region \"0,0,0,4\""},
      {"40,0,2,2", 1, "holds no photosite of the 40x6 image"},
  };
  for (const Case& c : cases) {
    const testing::CliRun run = RunCli(With(f.geometry, {"--region", c.region, f.path}));
    EXPECT_EQ(run.exitCode, c.exitCode) << c.region;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.region << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.region;
  }
}

}  // namespace
}  // namespace mirelva
