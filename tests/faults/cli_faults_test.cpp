// The command line against hostile input and failing outputs, end to end: the
// built tool in a child process, as a script would run it. Whatever goes
// wrong, every row gets one line saying why, the run goes on, the exit status
// tells, nothing crashes, and no file of a failed row is left half-written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/faults/scratch_mount.h"
#include "tests/support/raw_encoder.h"
#include "tests/support/run_cli.h"

namespace mirelva {
namespace {

using testing::Bytes;
using testing::CliRun;
using testing::CliRunOptions;
using testing::Noise;
using testing::Occurrences;
using testing::ReadFile;
using testing::RunCli;
using testing::ScratchMount;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

Bytes Joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Bytes Prefix(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + count);
}

// What a folder holds, one level deep: files with their bytes, and the names
// of the folders in it.
struct FolderContents {
  std::map<std::string, Bytes> files;
  std::set<std::string> folders;
};

FolderContents Contents(const fs::path& folder) {
  FolderContents contents;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) {
      contents.folders.insert(name);
    } else {
      contents.files[name] = ReadFile(entry.path());
    }
  }
  return contents;
}

std::vector<std::string> Concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A 12-bit packed 40 x 6 capture needs 360 bytes.
const std::vector<std::string> kSmall = {"-q", "--width", "40", "--height",
                                         "6",  "--depth", "12", "--packed"};
constexpr std::size_t kSmallBytes = 360;

// ----------------------------------------------------------------------------
// Inputs that are not what their settings say.

struct BadInputCase {
  const char* name;
  std::vector<std::string> geometry;
  std::size_t fileBytes;  // what the geometry needs
  std::function<void(const fs::path&)> make;
  int exitCode;
  std::string line;  // the row's one line on standard error; "bad.raw" is its path
  // The whole file the row converts as, when it is converted; nothing when
  // the row must leave no output.
  std::optional<Bytes> readsAs;
};

void PrintTo(const BadInputCase& c, std::ostream* os) {
  *os << c.name;
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, GetsItsOwnLineAndTheRunGoesOn) {
  const BadInputCase& c = GetParam();
  TempDir dir;
  c.make(dir / "bad.raw");
  WriteFile(dir / "good.raw", Noise(c.fileBytes, 2));
  std::vector<std::string> args = Concat({"bmp"}, c.geometry);
  for (const char* file : {"bad.raw", "good.raw"})
    args.push_back(file);
  if (c.readsAs) {
    WriteFile(dir / "same.raw", *c.readsAs);
    args.push_back("same.raw");
  }

  const CliRun run = RunCli(args, CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.err, c.line);
  EXPECT_TRUE(fs::exists(dir / "good.raw.bmp"));
  if (c.readsAs) {
    ASSERT_TRUE(fs::exists(dir / "bad.raw.bmp"));
    EXPECT_EQ(ReadFile(dir / "bad.raw.bmp"), ReadFile(dir / "same.raw.bmp"));
  } else {
    EXPECT_FALSE(fs::exists(dir / "bad.raw.bmp"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInput,
    ::testing::Values(
        BadInputCase{"Folder", kSmall, kSmallBytes,
                     [](const fs::path& p) { fs::create_directory(p); }, 1,
                     "mirelva-cli: bad.raw: is a directory, not a raw file\n", std::nullopt},
        // Opening a pipe that nobody writes to would wait for ever.
        BadInputCase{"NamedPipe", kSmall, kSmallBytes,
                     [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, 1,
                     "mirelva-cli: bad.raw: is a pipe, not a raw file\n", std::nullopt},
        BadInputCase{"Empty", kSmall, kSmallBytes, [](const fs::path& p) { WriteFile(p, {}); }, 0,
                     "mirelva-cli: warning: bad.raw: file is short: expected 360 bytes, found 0; "
                     "the missing bytes read as 0 (try: mirelva-cli guess bad.raw)\n",
                     Bytes(kSmallBytes, 0)},
        // Bytes past what the settings need are never read, so a file with a
        // trailer converts like the same file without it, with a warning.
        BadInputCase{"LongerThanNeeded", kSmall, kSmallBytes,
                     [](const fs::path& p) { WriteFile(p, Noise(kSmallBytes + 1000, 5)); }, 0,
                     "mirelva-cli: warning: bad.raw: file is long: expected 360 bytes, found "
                     "1360; the rest is not read (try: mirelva-cli guess bad.raw)\n",
                     Prefix(Noise(kSmallBytes + 1000, 5), kSmallBytes)},
        BadInputCase{"RandomBytesUnderFarLargerGeometry",
                     {"-q", "--width", "1600", "--height", "1200", "--depth", "16"},
                     1600 * 1200 * 2,
                     [](const fs::path& p) { WriteFile(p, Noise(4096, 7)); },
                     0,
                     "mirelva-cli: warning: bad.raw: file is short: expected 3840000 bytes, found "
                     "4096; the missing bytes read as 0 (try: mirelva-cli guess bad.raw)\n",
                     Joined(Noise(4096, 7), Bytes(1600 * 1200 * 2 - 4096, 0))}),
    [](const auto& info) { return std::string(info.param.name); });

// An image whose cells alone need more memory than the process may have
// fails its row with the reason; it does not crash the tool. The outputs
// written row by row never hold a whole image, so the sharpness figure, which
// does, is the command that meets the limit. The address sanitizer reserves
// terabytes of shadow memory at start-up, so no limit on the address space
// can be set under it.
TEST(MemoryLimit, AnImageLargerThanMemoryFailsEachRowWithTheReason) {
#ifdef MIRELVA_SANITIZED
  GTEST_SKIP() << "an address-space limit cannot be set under the address sanitizer";
#endif
  TempDir dir;
  WriteFile(dir / "a.raw", Noise(4096, 1));
  WriteFile(dir / "b.raw", Noise(kSmallBytes, 2));
  CliRunOptions limited(dir.path());
  limited.addressSpaceLimit = rlim_t{512} << 20;

  // 65504 x 65535 samples make 32752 x 32767 cells of 8 bytes, 8 GiB.
  const CliRun huge = RunCli(
      {"va", "-q", "--all-windows", "--width", "65504", "--height", "65535", "a.raw", "b.raw"},
      limited);
  EXPECT_EQ(huge.exitCode, 1);
  for (const char* row : {"a.raw", "b.raw"}) {
    EXPECT_EQ(Occurrences(huge.err, std::string("mirelva-cli: ") + row +
                                        ": out of memory: cannot allocate 8585478272 bytes"),
              1u)
        << huge.err;
  }

  // The same limit leaves room for an ordinary image.
  const CliRun small = RunCli(Concat({"bmp"}, Concat(kSmall, {"b.raw"})), limited);
  EXPECT_EQ(small.exitCode, 0) << small.err;
  EXPECT_TRUE(fs::exists(dir / "b.raw.bmp"));
}

// ----------------------------------------------------------------------------
// Option values the tool cannot run with.

// Values just past each range, numbers that are not whole, and values left
// empty, as a script passes an unset variable: each stops the tool with one
// line of reason before it reads or writes anything.
TEST(UsageError, LeavesTheFolderAsItWas) {
  const struct {
    std::vector<std::string> option;
    const char* message;
  } cases[] = {
      {{"--width", "-1"}, "--width: '-1' is not a whole number in 2..65504"},
      {{"--width", " 40"}, "--width: ' 40' is not a whole number in 2..65504"},
      {{"--width", "99999999999999999999"}, "--width: '99999999999999999999' is not a whole"},
      {{"--height", "65536"}, "--height: '65536' is not a whole number in 2..65535"},
      {{"--gains", "256,256,-1"}, "--gains: '-1' is not a whole number in 0..65535"},
      {{"--gains", "256,,256"}, "--gains: '' is not a whole number in 0..65535"},
      {{"--window", "3,"}, "--window: '' is not a whole number in 0..7"},
      {{"--ob", "-65536"}, "--ob: '-65536' is not a whole number in -65535..65535"},
      {{"--depth", "0"}, "--depth: '0' is not one of 8, 10, 12, 14, 16"},
      {{"--threshold", "4294967296"}, "--threshold: '4294967296' is not a whole number"},
      {{"--width", "4\n0"}, "--width: '4\\n0' is not a whole number in 2..65504"},
      {{"--width", ""}, "--width: the value is empty"},
      {{"--gains", ""}, "--gains: the value is empty"},
      {{"--curve", ""}, "--curve: the value is empty"},
      {{"--list", ""}, "--list: the value is empty"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir / "a.raw", Noise(kSmallBytes, 1));
    WriteFile(dir / "a.raw.bmp", Bytes(100, 0x5A));
    const FolderContents before = Contents(dir.path());
    const CliRun run =
        RunCli(Concat(Concat({"bmp"}, c.option), {"a.raw"}), CliRunOptions(dir.path()));
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.err.rfind(std::string("mirelva-cli: ") + c.message, 0), 0u) << run.err;
    // The reason, then the pointer to the help.
    EXPECT_EQ(Occurrences(run.err, "\n"), 2u) << run.err;
    const FolderContents after = Contents(dir.path());
    EXPECT_EQ(after.files, before.files) << c.message;
    EXPECT_EQ(after.folders, before.folders) << c.message;
  }
}

// ----------------------------------------------------------------------------
// Outputs that cannot be written.

enum class Medium {
  kFolderInTheWay,  // a folder has the output's name
  kFileSizeLimit,   // writes past a size fail, as on a quota
  kFullDisk,        // the file system fills up during the write
  kReadOnlyMount,   // nothing can be created in the folder
};

struct UnwritableCase {
  const char* command;
  std::string lastOutput;  // the command's output written last, which always fails
  Medium medium;
  const char* mediumName;
  const char* cause;
};

// 512 x 256 samples of 8 bits: a 128 KiB input whose outputs are larger than
// the room left beside it on the full disk.
const std::vector<std::string> kOutputGeometry = {"-q",  "--width", "512", "--height",
                                                  "256", "--depth", "8",   "--packed"};

class UnwritableOutput : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutput, LeavesTheEarlierFileAndNoTemporaryFile) {
  const UnwritableCase& c = GetParam();
  const Bytes input = Noise(512 * 256, 3);
  const std::vector<std::string> args = Concat({c.command}, Concat(kOutputGeometry, {"in.raw"}));

  TempDir reference;
  WriteFile(reference / "in.raw", input);
  const CliRun free = RunCli(args, CliRunOptions(reference.path()));
  ASSERT_EQ(free.exitCode, 0) << free.err;
  const FolderContents complete = Contents(reference.path());
  ASSERT_TRUE(complete.files.count(c.lastOutput)) << c.lastOutput;

  TempDir work;
  const fs::path folder = work / "out";
  fs::create_directory(folder);
  std::optional<ScratchMount> mount;
  if (c.medium == Medium::kFullDisk || c.medium == Medium::kReadOnlyMount) {
    // The full disk holds the input and the earlier file with 124 KiB to spare.
    const std::size_t size = c.medium == Medium::kFullDisk ? 256 << 10 : 1 << 20;
    Result<ScratchMount> mounted = ScratchMount::Create(folder, size);
    if (!mounted) MIRELVA_WITHOUT_MOUNT(mounted.error().message);
    mount.emplace(std::move(mounted.value()));
  }
  WriteFile(folder / "in.raw", input);
  if (c.medium == Medium::kFolderInTheWay) {
    fs::create_directory(folder / c.lastOutput);
    WriteFile(folder / c.lastOutput / "keep", {7});
  } else {
    WriteFile(folder / c.lastOutput, Bytes(100, 0x5A));
  }
  if (c.medium == Medium::kReadOnlyMount) {
    if (Status readOnly = mount->MakeReadOnly(); !readOnly)
      MIRELVA_WITHOUT_MOUNT(readOnly.error().message);
  }
  const FolderContents before = Contents(folder);

  CliRunOptions options(folder);
  if (c.medium == Medium::kFileSizeLimit) options.fileSizeLimit = 64 << 10;
  const CliRun run = RunCli(args, options);

  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Occurrences(run.err, "mirelva-cli: in.raw: "), 1u) << run.err;
  EXPECT_NE(run.err.find("cannot write " + c.lastOutput + ": " + c.cause), std::string::npos)
      << run.err;
  // Every file is the input, the earlier file as it was, or an output of
  // this run complete to its last byte; nothing else is left.
  const FolderContents after = Contents(folder);
  EXPECT_EQ(after.folders, before.folders);
  if (c.medium == Medium::kFolderInTheWay) {
    EXPECT_EQ(ReadFile(folder / c.lastOutput / "keep"), Bytes{7});
  }
  for (const auto& [name, bytes] : after.files) {
    const auto earlier = before.files.find(name);
    const auto written = complete.files.find(name);
    const bool unchanged = earlier != before.files.end() && earlier->second == bytes;
    const bool whole = written != complete.files.end() && written->second == bytes;
    EXPECT_TRUE(unchanged || (whole && name != c.lastOutput)) << name;
  }
  for (const auto& [name, bytes] : before.files)
    EXPECT_TRUE(after.files.count(name)) << name;
}

std::vector<UnwritableCase> AllUnwritableCases() {
  const struct {
    const char* command;
    std::string lastOutput;
  } commands[] = {
      {"bmp", "in.raw.bmp"},
      {"split", "in.raw_B.bmp"},
      {"raw", "in_(512x256)_RGB(256-256-256)_16Bits.raw"},
  };
  const struct {
    Medium medium;
    const char* name;
    const char* cause;
  } media[] = {
      {Medium::kFolderInTheWay, "FolderInTheWay", "Is a directory"},
      {Medium::kFileSizeLimit, "FileSizeLimit", "File too large"},
      {Medium::kFullDisk, "FullDisk", "No space left on device"},
      {Medium::kReadOnlyMount, "ReadOnlyMount", "Read-only file system"},
  };
  std::vector<UnwritableCase> cases;
  for (const auto& command : commands)
    for (const auto& medium : media)
      cases.push_back(
          {command.command, command.lastOutput, medium.medium, medium.name, medium.cause});
  return cases;
}

void PrintTo(const UnwritableCase& c, std::ostream* os) {
  *os << c.command << c.mediumName;
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutput, ::testing::ValuesIn(AllUnwritableCases()),
                         [](const auto& info) {
                           return std::string(info.param.command) + info.param.mediumName;
                         });

// ----------------------------------------------------------------------------
// A long list.

// A thousand rows, every fifth one bad in one of three ways and every good
// one from one of three captures: each good output is byte for byte that of
// its capture converted alone, and each bad row is named exactly once.
TEST(LongList, FinishesWithEveryGoodOutputCorrectAndEveryBadRowNamedOnce) {
  constexpr int kRows = 1000;
  TempDir dir;
  const std::vector<std::string> args = Concat({"bmp"}, Concat(kSmall, {"--list", "list.txt"}));

  TempDir alone;
  std::vector<Bytes> expected;
  for (unsigned seed = 0; seed < 3; ++seed) {
    WriteFile(alone / "in.raw", Noise(kSmallBytes, seed));
    const CliRun run =
        RunCli(Concat({"bmp"}, Concat(kSmall, {"in.raw"})), CliRunOptions(alone.path()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    expected.push_back(ReadFile(alone / "in.raw.bmp"));
  }

  enum Kind { kGood, kMissing, kFolder, kEmpty };
  std::vector<Kind> kinds;
  std::ofstream list(dir / "list.txt");
  for (int row = 0; row < kRows; ++row) {
    const Kind kind = row % 5 != 4 ? kGood : static_cast<Kind>(1 + row / 5 % 3);
    const std::string name = "row" + std::to_string(row) + ".raw";
    if (kind == kGood) WriteFile(dir / name, Noise(kSmallBytes, row % 3));
    if (kind == kFolder) fs::create_directory(dir / name);
    if (kind == kEmpty) WriteFile(dir / name, {});
    list << name << '\n';
    kinds.push_back(kind);
  }
  list.close();

  const CliRun run = RunCli(args, CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  int goodRows = 0;
  for (int row = 0; row < kRows; ++row) {
    const std::string name = "row" + std::to_string(row) + ".raw";
    const std::string line = "mirelva-cli: " + name + ": ";
    const std::string warning = "mirelva-cli: warning: " + name + ": ";
    switch (kinds[row]) {
      case kGood:
        ++goodRows;
        ASSERT_TRUE(fs::exists(dir / (name + ".bmp"))) << name;
        EXPECT_EQ(ReadFile(dir / (name + ".bmp")), expected[row % 3]) << name;
        EXPECT_EQ(Occurrences(run.err, " " + name + ":"), 0u) << name;
        break;
      case kMissing:
      case kFolder:
        EXPECT_EQ(Occurrences(run.err, " " + name + ":"), 1u) << name;
        EXPECT_EQ(Occurrences(run.err, line), 1u) << name;
        EXPECT_FALSE(fs::exists(dir / (name + ".bmp"))) << name;
        break;
      case kEmpty:
        EXPECT_EQ(Occurrences(run.err, " " + name + ":"), 1u) << name;
        EXPECT_EQ(Occurrences(run.err, warning), 1u) << name;
        break;
    }
  }
  EXPECT_EQ(goodRows, 800);
  EXPECT_EQ(Occurrences(run.err, "\n"), 200u);
}

}  // namespace
}  // namespace mirelva
