// Files of several frames through every batch command: each frame's outputs
// are the outputs of that frame cut out into a file of its own, named with
// the frame's number; the file's only frame keeps the names it always had.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/run_cli.h"

namespace mirelva::cli {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Listing;
using testing::Noise;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

// One capture file as the tests build it: a header, then the frames with a gap between neighbours,
// and perhaps the start of one more frame.
struct FramesCase {
  const char* name;
  std::vector<std::string> layout;  // without --frame-gap
  std::size_t header;
  // Some worked sizes: 38 x 6 samples of 12 packed bits are 342 bytes. MIPI 10-bit puts four
  // samples in five bytes, so a row of 36 takes 45 and five rows take 225. With a stride of 48 the
  // 40 bytes of a 20-sample, 16-bit row are padded, and four rows take 192.
  std::size_t frameBytes;  // rows of one frame, as the layout reads them
  std::size_t gap;
  int frames;
  std::size_t partial;  // bytes of a frame begun after the last whole one
};

// Widths that are no multiple of 32 and an odd height show a frame read from
// the wrong place as well as a swap.
const FramesCase kCases[] = {
    {"Packed12ThreeFrames",
     {"--width", "38", "--height", "6", "--depth", "12", "--packed"},
     0,
     38 * 6 * 12 / 8,
     0,
     3,
     0},
    {"Mipi10GapAndPartialFrame",
     {"--width", "36", "--height", "5", "--depth", "10", "--packing", "mipi"},
     0,
     45 * 5,
     7,
     2,
     100},
    {"AlignedHeaderStrideElevenFrames",
     {"--width", "20", "--height", "4", "--depth", "16", "--header", "9", "--stride", "48"},
     9,
     48 * 4,
     32,
     11,
     0},
    {"OneFrame",
     {"--width", "34", "--height", "4", "--depth", "8", "--packing", "mipi"},
     0,
     34 * 4,
     0,
     1,
     0},
};

// The file of `c`'s frames, and each frame cut out into a file of its own
// (behind the same header) in singles/K/cap.raw.
void MakeFiles(const FramesCase& c, const fs::path& dir) {
  // The same call builds the header of every single file below, so a frame cut out sits behind the
  // same bytes as in the whole file.
  Bytes whole = Noise(c.header, 1);
  for (int k = 0; k < c.frames; ++k) {
    // Each frame has a seed of its own, so reading the wrong frame changes the output.
    const Bytes frame = Noise(c.frameBytes, 10 + k);
    whole.insert(whole.end(), frame.begin(), frame.end());
    const Bytes gap = Noise(c.gap, 50 + k);
    // No gap follows the last whole frame, so a file without a partial frame ends exactly where
    // that frame ends.
    if (k + 1 < c.frames) whole.insert(whole.end(), gap.begin(), gap.end());
    Bytes single = Noise(c.header, 1);
    single.insert(single.end(), frame.begin(), frame.end());
    fs::create_directories(dir / "singles" / std::to_string(k));
    WriteFile(dir / "singles" / std::to_string(k) / "cap.raw", single);
  }
  // The gap left out above is added now, before the begun frame. The MIPI case comes to 225 + 7 +
  // 225 + 7 + 100 = 564 bytes.
  if (c.partial > 0) {
    const Bytes gap = Noise(c.gap, 99);
    const Bytes part = Noise(c.partial, 98);
    whole.insert(whole.end(), gap.begin(), gap.end());
    whole.insert(whole.end(), part.begin(), part.end());
  }
  WriteFile(dir / "cap.raw", whole);
  // A DNG records when its file was written.
  for (int k = 0; k < c.frames; ++k)
    fs::last_write_time(dir / "singles" / std::to_string(k) / "cap.raw",
                        fs::last_write_time(dir / "cap.raw"));
}

// The number is padded to the width of the highest index, so names sort in frame order: eleven
// frames run from _f00 to _f10, three from _f0 to _f2. A file of one frame gets no tag.
std::string Tag(const FramesCase& c, int k) {
  if (c.frames == 1) return "";
  const std::string number = std::to_string(k);
  const std::size_t width = std::to_string(c.frames - 1).size();
  return "_f" + std::string(width - number.size(), '0') + number;
}

// "cap..." named for frame k.
std::string Tagged(const std::string& name, const std::string& tag) {
  return "cap" + tag + name.substr(3);
}

// Opens in text mode, unlike a comparison of raw bytes, so line ends read as a plain newline on
// each platform.
std::string Text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class FramesTest : public ::testing::TestWithParam<FramesCase> {};

TEST_P(FramesTest, EachFrameConvertsLikeTheFrameAlone) {
  const FramesCase& c = GetParam();
  TempDir dir;
  MakeFiles(c, dir.path());
  const std::vector<std::vector<std::string>> commands = {
      {"bmp"},
      {"bmp", "--format", "tiff", "--demosaic", "mhc"},
      {"split", "--format", "png"},
      {"raw", "--out-depth", "12", "--keep-width"},
      {"dng", "--black", "3"},
      {"va", "--all-windows"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + (command.size() > 1 ? " " + command[1] : ""));
    const std::string gap = std::to_string(c.gap);
    // These arguments go to the whole file and to the single ones alike, --frames all included, so
    // the runs differ just in input and output folder.
    std::vector<std::string> args = command;
    args.insert(args.end(), c.layout.begin(), c.layout.end());
    args.insert(args.end(), {"-q", "--frame-gap", gap, "--frames", "all"});
    // Two of the commands are bmp, and the folder's full listing is compared below, so outputs of
    // the command before must be gone.
    fs::remove_all(dir / "all");
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--out-dir", (dir / "all").string(), (dir / "cap.raw").string()});
    const testing::CliRun run = RunCli(all);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The notice about a partial frame must appear even under -q, and must be absent when the file
    // ends on a whole frame.
    EXPECT_EQ(run.err.find("part of a frame") != std::string::npos, c.partial > 0) << run.err;

    // Collects the tagged names of what the single files produced, to be held against the whole
    // file's folder: a missing output fails as much as an extra one.
    std::set<std::string> expected;
    for (int k = 0; k < c.frames; ++k) {
      const fs::path single = dir / "singles" / std::to_string(k);
      fs::remove_all(single / "out");
      std::vector<std::string> one = args;
      one.insert(one.end(),
                 {"--out-dir", (single / "out").string(), (single / "cap.raw").string()});
      ASSERT_EQ(RunCli(one).exitCode, 0);
      for (const std::string& name : Listing(single / "out")) {
        const std::string framed = Tagged(name, Tag(c, k));
        expected.insert(framed);
        if (command[0] == "va") continue;
        EXPECT_EQ(ReadFile(dir / "all" / framed), ReadFile(single / "out" / name)) << framed;
      }
      if (command[0] == "va") {
        // The report names each frame by its tagged path, one line each, in
        // frame order.
        std::istringstream lines(Text(dir / "all" / "va.out"));
        std::string line;
        // The report is opened afresh for each frame, and k + 1 reads leave line k in hand.
        for (int skip = 0; skip <= k; ++skip)
          std::getline(lines, line);
        const std::string alone = Text(single / "out" / "va.out");
        // The paths differ, so both texts are compared from the first space on, which takes the
        // path itself to have none. The single report is cut to the length of the line because it
        // still has its line end.
        EXPECT_EQ(line.substr(line.find(' ')),
                  alone.substr(alone.find(' '), line.size() - line.find(' ')));
        // The space after '.raw' makes sure that the path ends there.
        EXPECT_NE(line.find("cap" + Tag(c, k) + ".raw "), std::string::npos) << line;
      }
    }
    // va puts its frames together in one va.out, whose name has no tag, so the names collected
    // above do not apply to it.
    if (command[0] != "va") {
      EXPECT_EQ(Listing(dir / "all"), expected);
    }
  }
}

TEST_P(FramesTest, StatsOfEachFrame) {
  const FramesCase& c = GetParam();
  TempDir dir;
  MakeFiles(c, dir.path());
  // --frames is added for the whole file only. A single file holds one frame, which is what a run
  // takes by default.
  std::vector<std::string> args = {"stats", "--json", "--frame-gap", std::to_string(c.gap)};
  args.insert(args.end(), c.layout.begin(), c.layout.end());
  std::vector<std::string> all = args;
  all.insert(all.end(), {"--frames", "all", (dir / "cap.raw").string()});
  const testing::CliRun run = RunCli(all);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  for (int k = 0; k < c.frames; ++k) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<std::string> one = args;
    one.push_back((dir / "singles" / std::to_string(k) / "cap.raw").string());
    std::string alone = RunCli(one).out;
    // Drops the line end, which getline has already taken off the other side.
    alone.pop_back();
    // The same figures, under the frame's name.
    const std::string name = "cap" + Tag(c, k) + ".raw";
    EXPECT_NE(line.find(name), std::string::npos) << line;
    // Whatever stands up to the file name is skipped, since folder and tag differ; the rest of the
    // line must match to the last character.
    EXPECT_EQ(line.substr(line.find(name) + name.size()),
              alone.substr(alone.find("cap.raw") + std::string("cap.raw").size()));
  }
}

// The name field becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, FramesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Frames, FramesNotInTheFileWriteNothing) {
  TempDir dir;
  // A frame of 8 x 4 samples at 12 packed bits is 48 bytes, so these 154 bytes hold frames 0 to 2
  // and 10 bytes over. With a gap of 100 a second frame would run from byte 148 to 196, past the
  // end, which leaves one.
  WriteFile(dir / "cap.raw", Noise(3 * 48 + 10, 3));
  const std::vector<std::string> layout = {"--width", "8",  "--height", "4",
                                           "--depth", "12", "--packed", "-q"};
  struct Refused {
    std::vector<std::string> frames;
    int exitCode;
    std::string message;
  };
  // A range must lie wholly in the file: 1-5 is refused although frames 1 and 2 exist. Asking for
  // absent frames exits with 1, a value that cannot be read as frames with 2.
  const Refused cases[] = {
      {{"--frames", "3"}, 1, "--frames 3: the file holds 3 whole frames, 0-2"},
      {{"--frames", "1-5"}, 1, "--frames 1-5: the file holds 3 whole frames, 0-2"},
      // A gap that leaves room for one frame only.
      {{"--frames", "1", "--frame-gap", "100"}, 1, "--frames 1: the file holds 1 whole frame"},
      {{"--frames", "2-1"}, 2, "--frames: '2-1' counts down"},
      {{"--frames", "x"}, 2, "--frames: 'x' is not a frame K, frames A-B or all"},
  };
  for (const Refused& r : cases) {
    for (const char* command : {"bmp", "dng", "stats", "stack"}) {
      std::vector<std::string> args = {command};
      args.insert(args.end(), layout.begin(), layout.end());
      args.insert(args.end(), r.frames.begin(), r.frames.end());
      // stack names a single output file with --out, the converters take a folder, and stats gets
      // neither because it prints its figures.
      if (std::string(command) == "stack")
        args.insert(args.end(), {"--out", (dir / "out" / "mean.tif").string()});
      else if (std::string(command) != "stats")
        args.insert(args.end(), {"--out-dir", (dir / "out").string()});
      args.push_back((dir / "cap.raw").string());
      // The folder is made beforehand so that there is something to list, and its being empty
      // shows that nothing was written.
      fs::create_directories(dir / "out");
      const testing::CliRun run = RunCli(args);
      EXPECT_EQ(run.exitCode, r.exitCode) << command << " " << r.frames[1];
      EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
      EXPECT_TRUE(Listing(dir / "out").empty()) << command << " " << r.frames[1];
      // This is the check that counts for stats, whose figures would go to the standard output.
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST(Frames, TheFirstFrameAloneSaysHowToTakeThemAll) {
  TempDir dir;
  // Exactly three frames of 48 bytes, 144 in total. Without --frames the first is converted and
  // the run succeeds, with a message about the rest.
  WriteFile(dir / "cap.raw", Noise(3 * 48, 3));
  const testing::CliRun run =
      RunCli({"bmp", "--width", "8", "--height", "4", "--depth", "12", "--packed", "--out-dir",
              (dir / "out").string(), (dir / "cap.raw").string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("file is long: expected 48 bytes, found 144; the rest is not read: it "
                         "holds 3 whole frames (all of them: --frames all)"),
            std::string::npos)
      << run.err;
  // Frame 0 alone keeps the file's names; asked for by number, it does not.
  EXPECT_EQ(Listing(dir / "out"), std::set<std::string>{"cap.raw.bmp"});
  EXPECT_EQ(RunCli({"bmp", "--width", "8", "--height", "4", "--depth", "12", "--packed", "--frames",
                    "1", "--out-dir", (dir / "out").string(), (dir / "cap.raw").string()})
                .exitCode,
            0);
  // The second run writes into the same folder. Its tag keeps frame 1 from replacing the output of
  // frame 0.
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"cap.raw.bmp", "cap_f1.raw.bmp"}));
}

}  // namespace
}  // namespace mirelva::cli
