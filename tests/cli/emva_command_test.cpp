// mirelva-cli emva as a user runs it: the figures as JSON and text, the
// report written only after a characterisation that succeeds, and the
// refusals that name their cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/emva_descriptor.h"
#include "analysis/emva_results.h"
#include "core/layout.h"
#include "core/pattern.h"
#include "tests/support/emva_camera.h"
#include "tests/support/files.h"
#include "tests/support/raw_encoder.h"
#include "tests/support/run_cli.h"

namespace mirelva {
namespace {

using testing::CliRun;
using testing::EmvaCamera;
using testing::RunCli;
using testing::TempDir;

// A small Bayer dataset of packed 12-bit captures: bright pairs stepped past
// saturation, dark pairs at three exposure times, a dark and a bright stack.
// `darkStackNs` is the dark stack's exposure time.
void TakePacked(const TempDir& dir, const EmvaCamera& camera, double lightShare = 1.2,
                double darkStackNs = 1e6) {
  // The order of this plan fixes the image names, since the series number is part of them: 0 to 15
  // are the bright pairs, 16 to 18 the dark pairs, 19 the dark stack and 20 the bright stack.
  // Adding a series before the end renumbers the files that other tests name directly.
  std::vector<testing::EmvaSeries> plan;
  // The brightest pair gets this many photons and the dimmest a sixteenth of it.
  const double top = testing::PhotonsForShare(camera, lightShare);
  for (int i = 0; i < 16; ++i)
    plan.push_back({true, 1e6, top * (i + 1) / 16, 2});
  for (double t : {1e6, 5e8, 1e9})
    plan.push_back({false, t, 0, 2});
  // By default the dark stack shares its 1e6 ns with the first dark pair, and only their separate
  // places in the descriptor keep them apart.
  plan.push_back({false, darkStackNs, 0, 5});
  // 1 / 2.4 is about 0.417 of the top level, between the seventh pair's 7/16 and the sixth pair's
  // 6/16, so the stack's level is not one of the steps.
  plan.push_back({true, 1e6, top / 2.4, 5});
  testing::TakeDataset(
      camera, plan, dir / "set.txt",
      [&](std::size_t s, std::size_t i, const std::vector<std::uint16_t>& dn) {
        // The name handed back has a backslash, while the file is written with a forward slash.
        // Reading the dataset therefore also shows that a backslash in a descriptor works as a
        // folder separator.
        const std::string name = "img\\" + std::to_string(s) + "_" + std::to_string(i) + ".raw";
        std::filesystem::create_directories(dir / "img");
        testing::WriteFile(
            dir / ("img/" + std::to_string(s) + "_" + std::to_string(i) + ".raw"),
            testing::EncodeLayout(dn, camera.width, camera.height,
                                  RawLayout{.depth = 12, .packing = Packing::kPacked}, false));
        return name;
      });
}

// The size matters to the refusals below: 36 x 22 is 792 samples, and at 12 packed bits 792 * 12 /
// 8 = 1188 bytes a file. Both numbers appear in expected messages. The pattern has to agree with
// the --cfa grbg that the tests pass.
EmvaCamera SmallCamera() {
  EmvaCamera c;
  c.width = 36;
  c.height = 22;
  c.pattern = PatternOf(*FindCfaOrder(CfaPattern::kGrbg));
  c.qe = {{'R', 0.45}, {'G', 0.6}, {'B', 0.35}};
  return c;
}

TEST(EmvaCommand, PrintsEveryKeyPerChannelAndWritesTheReport) {
  TempDir dir;
  TakePacked(dir, SmallCamera());
  const std::string report = (dir / "report.html").string();
  const CliRun run = RunCli({"emva", "--packing", "packed", "--cfa", "grbg", "--json", "--report",
                             report, (dir / "set.txt").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const nlohmann::json json = nlohmann::json::parse(run.out);
  ASSERT_EQ(json["channels"].size(), 4u);
  for (const char* name : {"R", "Gr", "Gb", "B"}) {
    const nlohmann::json& channel = json["channels"][name];
    // The keys come from the table of figures itself, so a row added there is checked here with no
    // change to the test.
    for (const emva::FigureRow& row : emva::kFigureRows) {
      const std::string key(row.key);
      // This has to stop the test: on a const json, operator[] with a missing key is undefined,
      // and the next check uses it.
      ASSERT_TRUE(channel.contains(key)) << name << " " << key;
      // Null exactly when a note says why.
      EXPECT_EQ(channel[key].is_null(), channel["notes"].contains(key)) << name << " " << key;
    }
    // K is worked out from the images, so it is held to a band, not to one exact value.
    EXPECT_GT(channel["K"].get<double>(), 0.15);
    EXPECT_LT(channel["K"].get<double>(), 0.25);
    EXPECT_TRUE(channel["defects"].is_array());
  }
  const testing::Bytes page = testing::ReadFile(report);
  const std::string html(page.begin(), page.end());
  EXPECT_NE(html.find("<table"), std::string::npos);
  EXPECT_NE(html.find("overall system gain"), std::string::npos);
  EXPECT_NE(html.find("<svg"), std::string::npos);

  // The same dataset without --json gives the figures as text.
  const CliRun text =
      RunCli({"emva", "--packing", "packed", "--cfa", "grbg", (dir / "set.txt").string()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("K  overall system gain"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(" dB, "), std::string::npos);
  EXPECT_NE(text.out.find("Method:"), std::string::npos);
}

// In the table below, exit code 2 goes with arguments that contradict each other or the
// descriptor, or that are incomplete. Exit code 1 goes with input that turns out unusable once it
// is read.
TEST(EmvaCommand, RefusesBadInputAndWritesNoReport) {
  TempDir dir;
  TakePacked(dir, SmallCamera());
  testing::WriteFile(dir / "syntax.txt", {'n', ' ', '1', '2', '\n', 'b', ' ', '1', '\n'});
  // A converter that clips before the well, flooded with light.
  TempDir flooded;
  EmvaCamera clipping = SmallCamera();
  clipping.gain = 0.3;
  // With a share of 40 even the dimmest of the sixteen steps is at 40 / 16 = 2.5, far past
  // saturation, so no bright series is left to use.
  TakePacked(flooded, clipping, 40);
  const std::string set = (dir / "set.txt").string();
  // Series 0 is the first bright pair and series 16 the first dark pair, following the order of
  // the plan in TakePacked.
  const std::string bright0 = (dir / "img/0_0.raw").string(),
                    bright1 = (dir / "img/0_1.raw").string();
  const std::string dark0 = (dir / "img/16_0.raw").string(),
                    dark1 = (dir / "img/16_1.raw").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"syntax",
       {(dir / "syntax.txt").string()},
       1,
       "syntax.txt: line 1: 'n' needs BITS WIDTH HEIGHT"},
      {"width",
       {"--width", "40", set},
       2,
       "--width 40 contradicts the descriptor's n line, whose width is 36"},
      {"depth", {"--depth", "10", set}, 2, "--depth 10 contradicts"},
      {"layout", {set}, 1, "holds 1188 bytes"},
      {"saturated",
       {"--packing", "packed", (flooded / "set.txt").string()},
       1,
       "every bright series is saturated"},
      {"two descriptors", {set, set}, 2, "emva takes one descriptor file, not 2"},
      {"both forms",
       {set, "--dark", dark0, dark1, "--bright", bright0, bright1, "--exposure", "1ms"},
       2,
       "emva reads a descriptor or the --dark and --bright images, not both"},
      {"no times",
       {"--dark", dark0, dark1, "--bright", bright0, bright1},
       2,
       "--exposure: the exposure time of each --dark and --bright file is needed"},
      // 12-bit packed captures read as 8 bits a sample: every file runs on.
      {"every file long",
       {"--width", "36", "--height", "22", "--depth", "8", "--dark", dark0, dark1, "--bright",
        bright0, bright1, "--exposure", "1ms", "1ms", "1ms", "1ms"},
       1,
       "the dark images: no raw image fits the layout, 36x22 frames of 8 bits, packing aligned, "
       "792 bytes each: each of its 2 files holds 1188 bytes, where 1 whole frame takes 792"},
  };
  for (const Case& c : cases) {
    // Each case has a report path of its own, so a file found there can only come from that case.
    const std::string report = (dir / (std::string(c.name) + ".html")).string();
    std::vector<std::string> args = {"emva", "--report", report};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.exitCode, c.exit) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(report)) << c.name;
    // One line: the cause, not a warning per file before it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
  }
}

// The descriptor's images named one by one, with its exposure times and
// photon counts, give its JSON. Named so, images of one kind and time are
// one series: the dark stack has a time of its own.
TEST(EmvaCommand, ImagesNamedOneByOneGiveTheDescriptorsFigures) {
  TempDir dir;
  // The dark stack gets 2e6 ns here. With the default 1e6 its five images and the first dark pair
  // would be seen as one series of seven once they are named one by one, and the figures could
  // differ.
  TakePacked(dir, SmallCamera(), 1.2, 2e6);
  const Result<emva::Descriptor> d = emva::ReadDescriptor((dir / "set.txt").string());
  ASSERT_TRUE(d) << d.error().message;
  // The two lists of times start without an option because both follow a single --exposure; the
  // other three lists begin with their own.
  std::vector<std::string> dark = {"--dark"}, bright = {"--bright"}, darkTimes, brightTimes,
                           photons = {"--photons"};
  const auto text = [](double value) {
    std::ostringstream out;
    // Seventeen significant digits bring a double back unchanged, so both runs work from identical
    // times and photon counts.
    out.precision(17);
    out << value;
    return out.str();
  };
  // A time is added along with its image, and for bright images a photon count too, which keeps
  // the lists in step.
  for (const emva::ImageSeries& s : d.value().series)
    for (const std::string& image : s.images) {
      (s.bright ? bright : dark).push_back(image);
      (s.bright ? brightTimes : darkTimes).push_back(text(s.exposureNs) + "ns");
      // Photons are optional in a series and are read for bright ones only.
      if (s.bright) photons.push_back(text(*s.photons));
    }
  // --exposure must stay last, since the times are appended straight after it.
  std::vector<std::string> args = {"emva",    "--width", "36",        "--height", "22",
                                   "--depth", "12",      "--packing", "packed",   "--cfa",
                                   "grbg",    "--json",  "--exposure"};
  // The dark times go before the bright ones, the same order as the images that follow, so that
  // each time meets its own image.
  for (const auto* part : {&darkTimes, &brightTimes, &dark, &bright, &photons})
    args.insert(args.end(), part->begin(), part->end());
  const CliRun named = RunCli(args);
  ASSERT_EQ(named.exitCode, 0) << named.err;
  // No size or depth is passed here, because the descriptor's n line gives them.
  const CliRun described = RunCli(
      {"emva", "--packing", "packed", "--cfa", "grbg", "--json", (dir / "set.txt").string()});
  ASSERT_EQ(described.exitCode, 0) << described.err;
  nlohmann::json a = nlohmann::json::parse(named.out), b = nlohmann::json::parse(described.out);
  // Just the channels are compared; what else the JSON holds may differ between the two forms.
  EXPECT_EQ(a["channels"], b["channels"]);
}

// A report that cannot be written fails the run after the figures are
// printed, and leaves nothing behind, not even its temporary file.
TEST(EmvaCommand, AReportThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  TakePacked(dir, SmallCamera());
  // A folder already stands where the report should go, so no file can take that name.
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "out/report.html");  // a folder in its place
  const CliRun run = RunCli({"emva", "--packing", "packed", "--cfa", "grbg", "--report",
                             (dir / "out/report.html").string(), (dir / "set.txt").string()});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("report.html"), std::string::npos) << run.err;
  // The figures must be on the output in spite of the failure, which shows that they are printed
  // before the report is attempted.
  EXPECT_NE(run.out.find("K  overall system gain"), std::string::npos);
  // The one entry is the folder made above; a leftover temporary file beside it would make two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out/report.html"));
}

}  // namespace
}  // namespace mirelva
