// Images given as captures, through every command: each such row fails with
// the kind named and nothing written, the other rows go on, and --any-bytes
// reads the image's bytes as samples all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_cli.h"

namespace mirelva {
namespace {

using testing::CliRunOptions;
using testing::Listing;
using testing::RunCli;
using testing::TempDir;
namespace fs = std::filesystem;

// Written by another program, as in the core tests.
const fs::path kImages = MIRELVA_TEST_IMAGES;

const std::vector<std::string> kGeometry = {"--width", "24", "--height", "16", "--depth", "8"};

std::vector<std::string> Args(const std::string& command, std::vector<std::string> more) {
  std::vector<std::string> args = {command};
  if (command != "guess") args.insert(args.end(), kGeometry.begin(), kGeometry.end());
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(NotACapture, EveryCommandFailsTheRowAndNamesTheKind) {
  TempDir dir;
  fs::copy_file(kImages / "photo.jpg", dir / "photo.jpg");
  fs::copy_file(kImages / "photo-v3.bmp", dir / "photo.bmp");
  testing::WriteFile(dir / "capture.raw", testing::Noise(24 * 16, 1));
  // A DNG of the capture, given back as a capture.
  ASSERT_EQ(RunCli(Args("dng", {"capture.raw"}), CliRunOptions(dir.path())).exitCode, 0);
  const std::set<std::string> before = Listing(dir.path());

  const std::string refused =
      "mirelva-cli: photo.jpg: is a JPEG image, not a raw capture\n"
      "mirelva-cli: photo.bmp: is a BMP image, not a raw capture\n"
      "mirelva-cli: capture.raw.dng: is a DNG image, not a raw capture\n";
  for (const char* command : {"bmp", "split", "raw", "dng", "stats", "guess"}) {
    SCOPED_TRACE(command);
    const testing::CliRun run = RunCli(Args(command, {"photo.jpg", "photo.bmp", "capture.raw.dng"}),
                                       CliRunOptions(dir.path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, refused);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Listing(dir.path()), before);
  }

  const testing::CliRun forced =
      RunCli(Args("bmp", {"--any-bytes", "photo.jpg"}), CliRunOptions(dir.path()));
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_TRUE(fs::exists(dir / "photo.jpg.bmp"));
}

}  // namespace
}  // namespace mirelva
