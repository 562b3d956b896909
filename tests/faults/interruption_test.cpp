// The command line ended from outside: by a signal during a batch, by a
// reader that goes away, by a disk that fills up. Whatever ends it, the
// folder holds the inputs, the earlier files as they were and whole outputs
// of this run, and nothing else.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/faults/scratch_mount.h"
#include "tests/support/bayer_scene.h"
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

std::map<std::string, Bytes> Files(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = ReadFile(entry.path());
  return files;
}

// 512 x 256 samples of 8 bits: a 128 KiB input and a 384 KiB colour preview.
const std::vector<std::string> kArgs = {"bmp",     "-q", "--width",  "512",    "--height", "256",
                                        "--depth", "8",  "--packed", "--list", "list.txt"};
constexpr std::size_t kInputBytes = 512 * 256;

// Writes `count` inputs and the list naming them, plus the names of rows
// that are not there after them.
void WriteBatch(const fs::path& folder, int count, const std::vector<std::string>& missing = {}) {
  std::ofstream list(folder / "list.txt");
  for (int i = 0; i < count; ++i) {
    const std::string name = "c" + std::to_string(i) + ".raw";
    WriteFile(folder / name, Noise(kInputBytes, static_cast<unsigned>(i)));
    list << name << '\n';
  }
  for (const std::string& name : missing)
    list << name << '\n';
}

// Every file after the run is one it started with, unchanged, or an output
// of the uninterrupted run, whole.
void ExpectOnlyEarlierOrWholeFiles(const std::map<std::string, Bytes>& before,
                                   const std::map<std::string, Bytes>& complete,
                                   const std::map<std::string, Bytes>& after,
                                   const std::string& context) {
  for (const auto& [name, bytes] : after) {
    const auto earlier = before.find(name);
    const auto whole = complete.find(name);
    EXPECT_TRUE((earlier != before.end() && earlier->second == bytes) ||
                (whole != complete.end() && whole->second == bytes))
        << name << " " << context;
  }
  for (const auto& [name, bytes] : before)
    EXPECT_TRUE(after.count(name)) << name << " " << context;
}

// Each signal at random moments of a 16-file batch, half of whose outputs
// are already there from an earlier run.
TEST(InterruptedBatch, LeavesNoTemporaryFileAndEveryOutputOldOrWhole) {
  constexpr int kFiles = 16;
  TempDir reference;
  WriteBatch(reference.path(), kFiles);
  const auto start = std::chrono::steady_clock::now();
  const CliRun free = RunCli(kArgs, CliRunOptions(reference.path()));
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(free.exitCode, 0) << free.err;
  const std::map<std::string, Bytes> complete = Files(reference.path());

  bool named = false;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, duration.count());
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      TempDir dir;
      WriteBatch(dir.path(), kFiles);
      for (int i = 0; i < kFiles; i += 2)
        WriteFile(dir / ("c" + std::to_string(i) + ".raw.bmp"), Bytes(100, 0x5A));
      const std::map<std::string, Bytes> before = Files(dir.path());

      CliRunOptions options(dir.path());
      const std::chrono::microseconds after(moment(random));
      options.signal = CliRunOptions::Signal{signal, after};
      const CliRun run = RunCli(kArgs, options);
      const std::string context =
          std::string(strsignal(signal)) + " after " + std::to_string(after.count()) + " us";

      // A run that finished before the signal came has nothing to show.
      if (run.exitCode == 0) continue;
      EXPECT_EQ(run.exitCode, 128 + signal) << context << "\n" << run.err;
      // Nothing, if the signal came before the tool was ready for it.
      if (!run.err.empty()) {
        EXPECT_EQ(run.err.rfind("mirelva-cli: interrupted", 0), 0u) << context << run.err;
        EXPECT_EQ(Occurrences(run.err, "\n"), 1u) << context << run.err;
        // One line names every file in flight: with several jobs, more
        // than one, each a file of the batch.
        const std::string converting = "mirelva-cli: interrupted while converting ";
        if (run.err.rfind(converting, 0) == 0) {
          std::string names = run.err.substr(converting.size());
          ASSERT_EQ(names.back(), '\n') << context;
          names.pop_back();
          for (std::size_t at = 0; at <= names.size();) {
            const std::size_t end = std::min(names.find(", ", at), names.size());
            const std::string name = names.substr(at, end - at);
            EXPECT_TRUE(name.size() > 5 && name[0] == 'c' && name.ends_with(".raw") &&
                        std::stoi(name.substr(1)) < kFiles)
                << context << ": " << run.err;
            at = end + 2;
          }
          named = true;
        }
      }
      ExpectOnlyEarlierOrWholeFiles(before, complete, Files(dir.path()), context);
    }
  }
  // Most moments fall within a conversion.
  EXPECT_TRUE(named);
}

// A reader that went away, as `mirelva-cli guess FILE | head -1` leaves the
// tool: it ends without a word about it, whether the output is its help or
// lines about files, several of them so that the output does not all wait in
// one buffer until the end.
TEST(ClosedOutput, EndsQuietly) {
  TempDir dir;
  constexpr unsigned kWidth = 352, kHeight = 200;
  WriteFile(dir / "in.raw",
            testing::EncodeRaw(testing::BayerScene(kWidth, kHeight, 16, CfaPattern::kRggb, 3),
                               kWidth, kHeight, 16, false));
  const std::vector<std::string> files(12, "in.raw");
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), files.begin(), files.end());
    return args;
  };
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"}, with({"guess"}),
        with({"guess", "--json"}),
        with({"stats", "--width", "352", "--height", "200", "--depth", "16", "--cfa", "rggb"}),
        with({"stats", "--width", "352", "--height", "200", "--depth", "16", "--cfa", "rggb",
              "--region", "10,10,40,40", "--json"})}) {
    CliRunOptions options(dir.path());
    options.closedOutput = true;
    const CliRun run = RunCli(args, options);
    const std::string command = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 128 + SIGPIPE)
        << command << ": " << run.exitCode;
    EXPECT_EQ(run.err, "") << command;
    // Nothing was converted, so nothing may be left beside the input.
    EXPECT_EQ(Files(dir.path()).size(), 1u) << command;
  }
}

// A 4 MiB disk holding twelve inputs has room for seven of their outputs:
// the row that does not fit fails with its reason and the run goes on.
TEST(FullDisk, FailsTheRowThatDidNotFitAndGoesOn) {
  constexpr int kFiles = 12;
  TempDir reference;
  WriteBatch(reference.path(), kFiles);
  ASSERT_EQ(RunCli(kArgs, CliRunOptions(reference.path())).exitCode, 0);
  const std::map<std::string, Bytes> complete = Files(reference.path());

  TempDir work;
  const fs::path folder = work / "disk";
  fs::create_directory(folder);
  Result<ScratchMount> mounted = ScratchMount::Create(folder, 4 << 20);
  if (!mounted) MIRELVA_WITHOUT_MOUNT(mounted.error().message);
  const ScratchMount mount = std::move(mounted.value());
  WriteBatch(folder, kFiles, {"gone.raw"});
  const std::map<std::string, Bytes> before = Files(folder);

  const CliRun run = RunCli(kArgs, CliRunOptions(folder));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_GE(Occurrences(run.err, ": No space left on device\n"), 1u) << run.err;
  EXPECT_EQ(Occurrences(run.err, "mirelva-cli: c0.raw"), 0u) << run.err;
  EXPECT_EQ(Occurrences(run.err, "mirelva-cli: gone.raw: "), 1u) << run.err;
  const std::map<std::string, Bytes> after = Files(folder);
  ExpectOnlyEarlierOrWholeFiles(before, complete, after, "full disk");
  EXPECT_TRUE(after.count("c0.raw.bmp"));
}

}  // namespace
}  // namespace mirelva
