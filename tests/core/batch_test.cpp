/*
 * Runs RunBatch over small raw files in a temporary directory and checks what comes back for the
 * rows of a list. The fixture holds the settings source, the curve table and a log of step calls;
 * a test hands them to RunBatch with a step, then compares the outcomes, the calls that reached
 * the step and the paths the source was asked for. The last test runs one list serially, then with
 * two and three jobs, and requires the same outcomes and reports. The step log has no lock, so the
 * test with jobs uses a step of its own that counts under a mutex.
 */
#include "core/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::FakeList;
using testing::FakeSettings;
using testing::TempDir;
using testing::WriteFile;

// What one call of the step received. Keeping the first cell is enough to tell the files apart and
// to see the gain applied to them.
struct StepCall {
  std::string path;
  RawSettings settings;
  BayerCell first;
};

class BatchTest : public ::testing::Test {
 protected:
  // At 4 x 2 samples of 8 bits a frame takes 8 bytes, so a.raw and b.raw fill it exactly and
  // short.raw leaves 7 bytes missing.
  BatchTest() {
    source.SetGeometry(4, 2, InputDepth::k8, true, CfaPattern::kRggb);
    WriteFile(dir / "a.raw", {1, 2, 3, 4, 5, 6, 7, 8});
    WriteFile(dir / "b.raw", {9, 9, 9, 9, 9, 9, 9, 9});
    WriteFile(dir / "short.raw", {1});
  }

  // The returned step captures this and appends to calls without a lock, so it must not outlive
  // the fixture or be called from two threads at once. It reads cell 0, so the image must hold at
  // least one cell.
  FileStep Recorder() {
    return [this](const std::string& path, CellImage cells, const RawSettings& settings) {
      calls.push_back({path, settings, cells.cells[0]});
      return Ok();
    };
  }

  std::string At(const char* name) const { return (dir / name).string(); }

  TempDir dir;
  FakeSettings source;
  GammaTable table;
  std::vector<StepCall> calls;
};

TEST_F(BatchTest, AMissingFileFailsItsRowAndTheRunGoesOn) {
  FakeList list({At("a.raw"), At("missing.raw"), At("b.raw"), At("a.raw")});
  const std::vector<RowOutcome> outcomes = RunBatch(list, source, table, Recorder());

  ASSERT_EQ(outcomes.size(), 4u);
  EXPECT_EQ(outcomes[0].state, RowState::kDone);
  EXPECT_EQ(outcomes[1].state, RowState::kFailed);
  EXPECT_EQ(Describe(outcomes[1]), At("missing.raw") + ": cannot open: No such file or directory");
  EXPECT_EQ(outcomes[2].state, RowState::kDone);
  EXPECT_EQ(outcomes[3].state, RowState::kDone);

  // The failed row reaches no step; a duplicate row is decoded again.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].path, At("a.raw"));
  EXPECT_EQ(calls[0].settings.path, At("a.raw"));
  // The rows of a.raw are 1 2 3 4 and 5 6 7 8. In RGGB order the first block is 1 2 / 5 6, so R is
  // 1 and B is 6, and an 8-bit sample lands in the high byte: 6 becomes 0x0600.
  EXPECT_EQ(calls[0].first.R, 0x0100);
  EXPECT_EQ(calls[0].first.B, 0x0600);
  EXPECT_EQ(calls[1].first.R, 0x0900);
  EXPECT_EQ(calls[2].path, At("a.raw"));
  // The source is asked about the missing file too, since settings are fetched before the file is
  // found not to open.
  EXPECT_EQ(source.rows,
            (std::vector<std::string>{At("a.raw"), At("missing.raw"), At("b.raw"), At("a.raw")}));
}

TEST_F(BatchTest, ShortFileIsDoneWithAWarningAndStepFailuresFailTheRow) {
  FakeList list({At("short.raw"), At("a.raw")});
  const std::vector<RowOutcome> outcomes =
      RunBatch(list, source, table, [](const std::string& path, CellImage, const RawSettings&) {
        // Matches the second row but not short.raw, so one run shows both a warning and a step
        // failure.
        if (path.find("a.raw") != std::string::npos) return Status(Error{"cannot write x: full"});
        return Ok();
      });
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].state, RowState::kWarning);
  // A short file still reaches the step; the row ends as a warning because the step itself
  // returned Ok.
  EXPECT_NE(outcomes[0].reason.find("expected 8 bytes, found 1"), std::string::npos);
  EXPECT_EQ(outcomes[1].state, RowState::kFailed);
  EXPECT_EQ(outcomes[1].reason, "cannot write x: full");
}

TEST_F(BatchTest, SettingsAreReadAfreshForEveryRow) {
  FakeList list({At("a.raw"), At("b.raw")});
  // A step that changes a setting affects the next row, never its own.
  const FileStep changeGain = [&](const std::string& path, CellImage cells,
                                  const RawSettings& settings) {
    // Recorded before the gain changes, so the log holds what this row was decoded with.
    Status recorded = Recorder()(path, std::move(cells), settings);
    source.values.gainR = 512;
    return recorded;
  };
  RunBatch(list, source, table, changeGain);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].settings.gainR, 256);
  EXPECT_EQ(calls[1].settings.gainR, 512);
  // The sample 9 is 0x0900, and a gain of 512 doubles it to 0x1200, so the new gain reached the
  // decoding and not just the settings passed along.
  EXPECT_EQ(calls[1].first.R, 0x1200);
}

TEST_F(BatchTest, AnEmptyListDoesNothing) {
  FakeList list;
  EXPECT_TRUE(RunBatch(list, source, table, Recorder()).empty());
  EXPECT_TRUE(calls.empty());
  // With no rows, the source is not asked for settings either.
  EXPECT_TRUE(source.rows.empty());
}

TEST_F(BatchTest, BadSettingsFailEveryRowWithAReason) {
  struct Case {
    CfaPattern cfa;
    std::uint16_t width, height;
    const char* reason;
  };
  // Less than one 2x2 cell would write images no viewer opens.
  for (const Case& c : {Case{CfaPattern::kNone, 4, 2, "no Bayer order selected"},
                        Case{CfaPattern::kRggb, 0, 2, "width 0 is below 2: no 2x2 cell fits"},
                        Case{CfaPattern::kRggb, 1, 2, "width 1 is below 2: no 2x2 cell fits"},
                        Case{CfaPattern::kRggb, 4, 0, "height 0 is below 2: no 2x2 cell fits"},
                        Case{CfaPattern::kRggb, 4, 1, "height 1 is below 2: no 2x2 cell fits"}}) {
    SCOPED_TRACE(c.reason);
    // The log is shared by the cases; without this, calls left by one failing case would fail the
    // later ones as well.
    calls.clear();
    // These three fields are set anew in each case, so nothing carries over from the case before.
    source.values.cfa = c.cfa;
    source.values.width = c.width;
    source.values.height = c.height;
    FakeList list({At("a.raw"), At("b.raw")});
    const std::vector<RowOutcome> outcomes = RunBatch(list, source, table, Recorder());
    ASSERT_EQ(outcomes.size(), 2u);
    for (const RowOutcome& o : outcomes) {
      EXPECT_EQ(o.state, RowState::kFailed);
      EXPECT_EQ(o.reason, c.reason);
    }
    EXPECT_TRUE(calls.empty());
  }
}

// Records the order rows are reported in, and that every report comes on
// the thread that runs the batch.
class OrderObserver : public BatchObserver {
 public:
  void RowStarted(std::size_t row, std::size_t, const std::string&) override {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    // No lock is needed here as long as reports come on one thread, which is what the check above
    // establishes.
    started.push_back(row);
  }
  void RowFinished(const RowOutcome& outcome) override {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    finished.push_back(Describe(outcome));
  }
  // Taken when the observer is constructed, so it has to be built on the same thread that then
  // calls RunBatch.
  std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> started;
  std::vector<std::string> finished;
};

TEST_F(BatchTest, JobsRunRowsAtOnceYetReportThemInListOrder) {
  const std::vector<std::string> paths = {At("a.raw"), At("missing.raw"), At("b.raw"),
                                          At("a.raw"), At("short.raw"),   At("b.raw"),
                                          At("a.raw")};
  // Rows start late in list order and finish early, so that a pool reporting
  // as rows finish would report out of order. The first "b.raw" row waits
  // until another row is running beside it: it fails unless rows overlap.
  std::mutex mutex;
  // Rows now inside the step, counted by path. A count above 1 means two rows of the same file
  // overlap.
  std::map<std::string, int> running;
  int inFlight = 0, mostInFlight = 0, sameFileAtOnce = 0;
  // Atomic because the waiting loop reads overlapped without holding the mutex.
  std::atomic<bool> overlapped = false, awaitOverlap = false;
  const FileStep step = [&](const std::string& path, CellImage, const RawSettings&) -> Status {
    {
      // The inner block frees the mutex before the wait below. Held any longer, it would keep
      // other rows out of the step and overlapped could not become true.
      std::lock_guard lock(mutex);
      if (++running[path] > 1) ++sameFileAtOnce;
      mostInFlight = std::max(mostInFlight, ++inFlight);
      if (inFlight > 1) overlapped = true;
    }
    // Bounds the wait, so a pool that never overlaps rows fails the check on overlapped instead of
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    if (awaitOverlap && path == At("b.raw"))
      while (!overlapped && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(path == At("a.raw") ? 30 : 1));
    // Undoes the counts taken on entry, so running and inFlight are back at zero when a run ends
    // and need no reset between runs.
    std::lock_guard lock(mutex);
    --running[path];
    --inFlight;
    return path == At("short.raw") ? Status(Error{"cannot write short: full"}) : Ok();
  };

  FakeList list(paths);
  // A copy for each run keeps its log of requested rows apart from the others.
  FakeSettings serialSource = source;
  OrderObserver serial;
  // The reference run, made while awaitOverlap is still false: with nothing running beside it, a
  // "b.raw" row would otherwise wait out the full 20 seconds.
  const std::vector<RowOutcome> expected = RunBatch(list, serialSource, table, step, &serial);
  for (int jobs : {2, 3}) {
    SCOPED_TRACE(jobs);
    overlapped = false;
    awaitOverlap = true;
    mostInFlight = 0;
    OrderObserver observer;
    FakeSettings jobSource = source;
    const std::vector<RowOutcome> outcomes =
        RunBatch(list, jobSource, table, step, &observer, jobs);
    ASSERT_EQ(outcomes.size(), expected.size());
    for (std::size_t row = 0; row < outcomes.size(); ++row) {
      EXPECT_EQ(outcomes[row].row, row);
      EXPECT_EQ(outcomes[row].state, expected[row].state);
      EXPECT_EQ(Describe(outcomes[row]), Describe(expected[row]));
    }
    EXPECT_EQ(observer.finished, serial.finished);
    EXPECT_EQ(observer.started, serial.started);
    // Settings are requested in list order even when rows are decoded side by side.
    EXPECT_EQ(jobSource.rows, paths);
    EXPECT_TRUE(overlapped);
    EXPECT_LE(mostInFlight, jobs);
    // Not reset between runs, so it covers the serial run and both job counts together. The list
    // repeats a.raw and b.raw to give such an overlap a chance to occur.
    EXPECT_EQ(sameFileAtOnce, 0);
  }
}

}  // namespace
}  // namespace mirelva
