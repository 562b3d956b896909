// The hidden "VA Analysis" command: the window grid, then the report in the
// working folder, through the same batch as the other commands.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>

#include "cli/run.h"
#include "res/va_window.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/raw_encoder.h"
#include "ui/control_ids.h"
#include "ui/converter_dlg.h"
#include "ui/va_window_dlg.h"

namespace mirelva {
namespace {

namespace fs = std::filesystem;
using testing::FakeFileChooser;
using testing::MessageRecorder;
using testing::TempDir;

std::string Text(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = testing::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Each test gets its own temporary working folder, since ramp.raw, va.out and cli.out are named by
// relative paths, and a dialog already set for the 64 x 64 8-bit capture.
class VaCommand : public ::testing::Test {
 protected:
  VaCommand() : previous_(fs::current_path()) {
    fs::current_path(dir_.path());
    // 8-bit 64 x 64: greens rise by one level per photosite column.
    std::vector<std::uint16_t> samples(64 * 64);
    // The value is (i % 64) * 3: column 0 holds 0 and column 63 holds 189, still inside 8 bits.
    // All rows are alike, so only differences across a row can add to the figure.
    for (int i = 0; i < 64 * 64; ++i)
      samples[i] = static_cast<std::uint16_t>(i % 64 * 3);
    testing::WriteFile("ramp.raw", testing::EncodeRaw(samples, 64, 64, 8, false));
    dialog_.Create();
    dialog_.SetItemText(control::kWidth, "64");
    dialog_.SetItemText(control::kHeight, "64");
    dialog_.CheckRadio(control::kIn8Bits);
  }
  // The body runs before the members are destroyed, so the process has already left the temporary
  // folder when dir_ goes.
  ~VaCommand() override { fs::current_path(previous_); }

  void Add(std::vector<std::string> paths) {
    FakeFileChooser chooser;
    chooser.answer = std::move(paths);
    dialog_.SendCommand(control::kAdd);
  }

  // Runs the command; `choose` sets up the window dialog, then `key` ends it.
  void RunVa(std::function<void(CVaWindowDlg&)> choose, Qt::Key key) {
    // The command does not return until the window dialog ends, so the handler is set up first.
    // Its checks would be skipped without notice if no dialog opened, hence the flag tested
    // afterwards.
    bool shown = false;
    testing::OnNextModal([&](QWidget* modal) {
      auto* windows = dynamic_cast<CVaWindowDlg*>(modal);
      ASSERT_NE(windows, nullptr);
      shown = true;
      choose(*windows);
      QTest::keyClick(windows->Item(res::kThresholdEdit), key);
    });
    dialog_.SendCommand(control::kVaAnalysis);
    EXPECT_TRUE(shown);
  }

  TempDir dir_;
  fs::path previous_;
  CConverterDlg dialog_;
};

TEST_F(VaCommand, WritesTheSameReportAsTheCommandLine) {
  Add({"ramp.raw", "ramp.raw"});
  RunVa(
      [](CVaWindowDlg& windows) {
        // cellRects is indexed column first, so this is window (1, 2), as in options.windows
        // below. bottom holds the smaller y, so bottom + 1 lies inside the block.
        const platform::Rect cell = windows.cellRects[1][2];
        QTest::mouseRelease(&windows, Qt::LeftButton, {}, QPoint(cell.left + 1, cell.bottom + 1));
        windows.SetItemText(res::kThresholdEdit, "1");
      },
      Qt::Key_Return);
  const std::string fromDialog = Text("va.out");
  const std::string ramp = fs::absolute("ramp.raw").string();
  // The capture is 32 x 32 cells, so a window is 4 x 4 with 2 x 2 inner cells. Opposite neighbours
  // lie 4 photosite columns apart, 4 * 3 = 12 levels, for each of the two greens: 4 * (12 + 12) =
  // 96. A file listed twice gets a line each time.
  EXPECT_EQ(fromDialog, ramp + " 96\n" + ramp + " 96\n");

  cli::Options options;
  options.command = cli::Command::kVa;
  options.files = {ramp, ramp};
  options.width = options.height = 64;
  options.layout.depth = 8;
  options.windows = {{1, 2}};
  options.threshold = 1;
  options.reportFile = "cli.out";
  ASSERT_EQ(cli::Run(options, stderr, false), cli::kAllDone);
  EXPECT_EQ(Text("cli.out"), fromDialog);
}

TEST_F(VaCommand, AutoInTheThresholdBoxNamesTheThresholdAsTheCommandLineDoes) {
  Add({"ramp.raw"});
  RunVa(
      [](CVaWindowDlg& windows) {
        const platform::Rect cell = windows.cellRects[1][2];
        QTest::mouseRelease(&windows, Qt::LeftButton, {}, QPoint(cell.left + 1, cell.bottom + 1));
        // The leading space must not keep the word from being recognised.
        windows.SetItemText(res::kThresholdEdit, " auto");
      },
      Qt::Key_Return);
  // Without noise the greens' split never changes from cell to cell: 0.
  const std::string ramp = fs::absolute("ramp.raw").string();
  EXPECT_EQ(Text("va.out"), ramp + " 96 threshold=0\n");

  cli::Options options;
  options.command = cli::Command::kVa;
  options.files = {ramp};
  options.width = options.height = 64;
  options.layout.depth = 8;
  options.windows = {{1, 2}};
  options.autoThreshold = true;
  options.reportFile = "cli.out";
  ASSERT_EQ(cli::Run(options, stderr, false), cli::kAllDone);
  EXPECT_EQ(Text("cli.out"), Text("va.out"));
}

TEST_F(VaCommand, EscapeStillRunsTheAnalysisWithTheChoicesMade) {
  fs::copy_file("ramp.raw", "gone.raw");
  Add({"ramp.raw", "gone.raw"});
  // The file exists when it is added and is gone when the batch opens it, so the failure falls
  // inside the run: the other file still gets its line, this one only a message.
  fs::remove("gone.raw");
  MessageRecorder messages;
  RunVa(
      [](CVaWindowDlg& windows) {
        const platform::Rect cell = windows.cellRects[1][2];
        QTest::mouseRelease(&windows, Qt::LeftButton, {}, QPoint(cell.left + 1, cell.bottom + 1));
      },
      Qt::Key_Escape);
  EXPECT_EQ(Text("va.out"), fs::absolute("ramp.raw").string() + " 96\n");
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].text.find("gone.raw: cannot open"), std::string::npos);
}

TEST_F(VaCommand, AnEmptyListLeavesAnEmptyReport) {
  // Old contents show that the report is replaced even with no file to analyse.
  testing::WriteFile("va.out", {'o', 'l', 'd'});
  RunVa([](CVaWindowDlg&) {}, Qt::Key_Escape);
  EXPECT_EQ(Text("va.out"), "");
}

TEST_F(VaCommand, AReportThatCannotBeCreatedIsToldAndNothingRuns) {
  Add({"ramp.raw"});
  // A folder of the same name makes creating the report fail; RunVa still expects the window
  // dialog to open.
  fs::create_directory("va.out");
  MessageRecorder messages;
  RunVa([](CVaWindowDlg&) {}, Qt::Key_Escape);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].text.find("cannot create report va.out"), std::string::npos);
  EXPECT_TRUE(fs::is_empty("va.out"));
}

}  // namespace
}  // namespace mirelva
