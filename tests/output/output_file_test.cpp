#include "output/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "output/preview.h"
#include "output/reencode.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Listing;
using testing::Pattern;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Chunks below, at and above the size of the write buffer, so that copying
// and writing a full buffer in the middle of a chunk both take part.
TEST(WriteOutputFile, KeepsEveryByteInOrderWhateverTheChunkSizes) {
  TempDir dir;
  const Bytes expected = Pattern(5 << 20);
  const std::vector<std::size_t> chunks = {1, 54, 4096, (1 << 20) - 3, 1 << 20, 7, 3 << 19};
  Status written = WriteOutputFile((dir / "out").string(), [&](ByteSink& sink) {
    std::size_t at = 0;
    for (std::size_t i = 0; at < expected.size(); ++i) {
      const std::size_t n = std::min(chunks[i % chunks.size()], expected.size() - at);
      sink.Write(expected.data() + at, n);
      at += n;
    }
    return Ok();
  });
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(ReadFile(dir / "out"), expected);
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out"});
}

// Outputs written together share the write buffer; each must still get
// exactly its own bytes. The files are several times the size of a file's
// share of the buffer, and of different lengths, so that full shares of the
// files are written in turn.
TEST(WriteOutputFiles, OutputsWrittenTogetherEachKeepTheirOwnBytes) {
  TempDir dir;
  const std::vector<std::string> names = {(dir / "a").string(), (dir / "b").string(),
                                          (dir / "c").string()};
  std::vector<Bytes> expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Bytes bytes = Pattern((3 << 20) + 1000 * i + 1);
    for (std::uint8_t& b : bytes)
      b = static_cast<std::uint8_t>(b + 85 * i);
    expected.push_back(std::move(bytes));
  }
  const std::vector<std::size_t> chunks = {333, 70000, 1, 250000, 4096};
  Status written = WriteOutputFiles(names, [&](std::span<ByteSink* const> sinks) {
    std::vector<std::size_t> at(sinks.size(), 0);
    for (std::size_t step = 0, left = sinks.size(); left > 0; ++step) {
      left = 0;
      for (std::size_t i = 0; i < sinks.size(); ++i) {
        const std::size_t n =
            std::min(chunks[(step + i) % chunks.size()], expected[i].size() - at[i]);
        sinks[i]->Write(expected[i].data() + at[i], n);
        at[i] += n;
        left += expected[i].size() - at[i];
      }
    }
    return Ok();
  });
  ASSERT_TRUE(written.ok()) << written.error().message;
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(ReadFile(names[i]), expected[i]) << names[i];
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"a", "b", "c"}));
}

// A write that fails part way fails its own output only: the earlier file
// stays, no temporary is left, and the output written beside it is put in
// place. A file-size limit, as in the tests below, makes the
// large output fail a few megabytes in; it runs in a child.
TEST(WriteOutputFiles, AWriteFailingPartWayFailsOnlyItsOwnOutput) {
  TempDir dir;
  const std::string large = (dir / "large").string();
  const std::string small = (dir / "small").string();
  WriteFile(large, {'o', 'l', 'd'});
  const Bytes bytes = Pattern(6 << 20);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit = {3 << 20, 3 << 20};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    Status written = WriteOutputFiles({large, small}, [&](std::span<ByteSink* const> sinks) {
      for (std::size_t at = 0; at < bytes.size(); at += 4096)
        sinks[0]->Write(bytes.data() + at, 4096);
      sinks[1]->Write(bytes.data(), 1 << 20);
      return Ok();
    });
    if (written.ok()) _exit(1);
    _exit(written.error().message == "cannot write " + large + ": File too large" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: wrong message, 3: no limit";

  EXPECT_EQ(ReadFile(large), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ReadFile(small), Bytes(bytes.begin(), bytes.begin() + (1 << 20)));
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"large", "small"}));
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A scope sees the files put in place on its thread during its life, failed
// ones and other threads' left out, so that a row's step reports its own.
TEST(OutputsWritten, ListsTheFilesPutInPlaceOnItsThreadOnly) {
  TempDir dir;
  const auto fill = [](ByteSink& sink) {
    sink.Write(reinterpret_cast<const std::uint8_t*>("x"), 1);
    return Ok();
  };
  const std::string first = (dir / "first").string(), second = (dir / "second").string();
  OutputsWritten outer;
  ASSERT_TRUE(WriteOutputFile(first, fill).ok());
  {
    OutputsWritten inner;
    ASSERT_TRUE(WriteOutputFile(second, fill).ok());
    EXPECT_FALSE(WriteOutputFile((dir / "no" / "such").string(), fill).ok());
    std::thread([&] {
      ASSERT_TRUE(WriteOutputFile((dir / "elsewhere").string(), fill).ok());
    }).join();
    EXPECT_EQ(inner.names(), std::vector<std::string>{second});
  }
  ASSERT_TRUE(WriteOutputFile(first, fill).ok());
  EXPECT_EQ(outer.names(), (std::vector<std::string>{first, second, first}));
}

// The files that outputs replace are let go of in the background, a few at
// a time at most, and all of them in the end.
TEST(WriteOutputFile, ReplacedFilesAreLetGoOf) {
  TempDir dir;
  const std::size_t before = OpenDescriptors();
  std::size_t most = 0;
  for (int i = 0; i < 8; ++i) {
    const std::string name = (dir / ("out" + std::to_string(i % 3))).string();
    WriteFile(name, Bytes(100000, 1));
    const Bytes bytes = Pattern(1000 + i);
    Status written = WriteOutputFile(name, [&](ByteSink& sink) {
      sink.Write(bytes.data(), bytes.size());
      return Ok();
    });
    ASSERT_TRUE(written.ok()) << written.error().message;
    EXPECT_EQ(ReadFile(name), bytes);
    most = std::max(most, OpenDescriptors());
  }
  EXPECT_LE(most, before + 4);
  for (int wait = 0; wait < 500 && OpenDescriptors() > before; ++wait)
    usleep(10000);
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"out0", "out1", "out2"}));
}

TEST(WriteOutputFile, AFailedFillLeavesTheEarlierFileAndNoTemporary) {
  TempDir dir;
  const std::string name = (dir / "out").string();
  WriteFile(name, {1, 2, 3});
  Status written = WriteOutputFile(name, [](ByteSink& sink) -> Status {
    const Bytes half(100, 9);
    sink.Write(half.data(), half.size());
    return Error{"out of memory"};
  });
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "cannot write " + name + ": out of memory");
  EXPECT_EQ(ReadFile(name), (Bytes{1, 2, 3}));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out"});
}

TEST(WriteOutputFile, AMissingFolderIsReportedWithItsCause) {
  TempDir dir;
  const std::string name = (dir / "no-such-folder" / "out").string();
  bool filled = false;
  Status written = WriteOutputFile(name, [&](ByteSink&) {
    filled = true;
    return Ok();
  });
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "cannot write " + name + ": No such file or directory");
  EXPECT_FALSE(filled);
}

TEST(WriteOutputFile, TheFileTakesTheUsualPermissions) {
  TempDir dir;
  const mode_t mask = umask(022);
  Status written = WriteOutputFile((dir / "out").string(), [](ByteSink&) { return Ok(); });
  umask(mask);
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(fs::status(dir / "out").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                       fs::perms::group_read |
                                                       fs::perms::others_read);
}

// Each output of the image commands, written for the input "scene.raw" from
// 16 x 2 cells, 16 bits out.
struct OutputKind {
  const char* name;
  std::function<Status(const std::string& input, CellImage cells)> write;
  std::vector<std::string> outputs;  // in the order they are written
};

void PrintTo(const OutputKind& c, std::ostream* os) {
  *os << c.name;
}

Status Reencode(const std::string& input, CellImage cells) {
  RawSettings settings = testing::StartUpSettings();
  return WriteReencodedRaw(input, std::move(cells), settings, GammaTable());
}

const OutputKind kOutputKinds[] = {
    {"Preview", WriteColourPreview, {"scene.raw.bmp"}},
    {"Split",
     WriteChannelSplit,
     {"scene.raw_R.bmp", "scene.raw_Gr.bmp", "scene.raw_Gb.bmp", "scene.raw_B.bmp"}},
    {"Reencode", Reencode, {"scene_(32x4)_RGB(256-256-256)_16Bits.raw"}},
};

CellImage SmallCells() {
  Result<CellImage> cells = AllocateCellImage(16, 2);
  EXPECT_TRUE(cells.ok());
  for (std::size_t i = 0; i < cells.value().cells.size(); ++i)
    cells.value().cells[i] = {static_cast<std::uint16_t>(i << 8), 1, 2, 3};
  return std::move(cells.value());
}

class FailedOutput : public ::testing::TestWithParam<OutputKind> {
 protected:
  std::string At(const std::string& name) const { return (dir / name).string(); }
  TempDir dir;
};

TEST_P(FailedOutput, AFolderInTheWayIsReportedAndLeftAlone) {
  const OutputKind& kind = GetParam();
  const std::string blocked = kind.outputs.front();
  fs::create_directory(dir / blocked);
  WriteFile(dir / blocked / "keep", {7});

  Status written = kind.write(At("scene.raw"), SmallCells());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "cannot write " + At(blocked) + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(dir / blocked));
  EXPECT_EQ(Listing(dir / blocked), std::set<std::string>{"keep"});
  // Outputs after the blocked one are still written; nothing else is left.
  std::set<std::string> expected(kind.outputs.begin(), kind.outputs.end());
  EXPECT_EQ(Listing(dir.path()), expected);
  for (const std::string& other : kind.outputs) {
    if (other == blocked) continue;
    EXPECT_TRUE(fs::is_regular_file(dir / other)) << other;
  }
}

// A file-size limit makes the write fail part way, as a full disk does. The
// limit would cut the test process short too, so it runs in a child.
TEST_P(FailedOutput, AFailedWriteKeepsTheEarlierFilesAndLeavesNoTemporary) {
  const OutputKind& kind = GetParam();
  for (const std::string& output : kind.outputs)
    WriteFile(dir / output, {'o', 'l', 'd'});

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit = {64, 64};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    Status written = kind.write(At("scene.raw"), SmallCells());
    if (written.ok()) _exit(1);
    // Every output failed, the first one is named first.
    const std::string first = "cannot write " + At(kind.outputs.front()) + ": File too large";
    _exit(written.error().message.rfind(first, 0) == 0 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: wrong message, 3: no limit";

  for (const std::string& output : kind.outputs)
    EXPECT_EQ(ReadFile(dir / output), (Bytes{'o', 'l', 'd'})) << output;
  std::set<std::string> expected(kind.outputs.begin(), kind.outputs.end());
  EXPECT_EQ(Listing(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailedOutput, ::testing::ValuesIn(kOutputKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FailedSplit, NamesEveryChannelFileThatFailed) {
  TempDir dir;
  const std::string input = (dir / "scene.raw").string();
  fs::create_directory(input + "_Gr.bmp");
  fs::create_directory(input + "_B.bmp");
  Status written = WriteChannelSplit(input, SmallCells());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "cannot write " + input + "_Gr.bmp: Is a directory; " +
                                         "cannot write " + input + "_B.bmp: Is a directory");
  EXPECT_TRUE(fs::is_regular_file(input + "_R.bmp"));
  EXPECT_TRUE(fs::is_regular_file(input + "_Gb.bmp"));
}

}  // namespace
}  // namespace mirelva
