// "Layout..." on the main dialog's system menu: the layout dialog shows the
// options table's rows, refuses what the command line refuses with the same
// message, and what it accepts decodes every following run of the main
// dialog as mirelva-cli decodes with the same options.
#include "ui/layout_dlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/options.h"
#include "res/layout.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/bayer_scene.h"
#include "tests/support/raw_encoder.h"
#include "tests/support/run_cli.h"
#include "ui/control_ids.h"
#include "ui/converter_dlg.h"

namespace mirelva {
namespace {

namespace fs = std::filesystem;
using testing::MessageRecorder;
using testing::TempDir;

const OptionRow& RowOf(std::size_t i) {
  return *FindOption(OptionTable(), res::kLayoutOptions[i]);
}

// The field of an option ("stride").
ControlId FieldId(std::string_view option) {
  for (std::size_t i = 0; i < res::kLayoutOptions.size(); ++i)
    if (res::kLayoutOptions[i] == option) return res::LayoutFieldId(i);
  return platform::kNoId;
}

QWidget* FieldOf(platform::Dialog& dialog, std::string_view option) {
  return dialog.Item(FieldId(option));
}

void PressOk(platform::Dialog& dialog) {
  dialog.ItemAs<QPushButton>(platform::kIdOk)->click();
}

// Puts `text` into an option's field as a user would leave it: typed, chosen
// from the list, or a box ticked ("1") or cleared ("").
void Enter(platform::Dialog& dialog, std::string_view option, const std::string& text) {
  QWidget* field = FieldOf(dialog, option);
  ASSERT_NE(field, nullptr) << option;
  if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    edit->setText(QString::fromStdString(text));
  } else if (auto* box = qobject_cast<QComboBox*>(field)) {
    box->setCurrentIndex(box->findText(QString::fromStdString(text)));
    ASSERT_GE(box->currentIndex(), 0) << text;
  } else if (auto* check = qobject_cast<QCheckBox*>(field)) {
    check->setChecked(!text.empty());
  }
}

// What an option's field shows, spelled as the option's `get` spells it.
std::string Shown(platform::Dialog& dialog, std::string_view option) {
  QWidget* field = FieldOf(dialog, option);
  if (auto* check = qobject_cast<QCheckBox*>(field)) return check->isChecked() ? "1" : "";
  return dialog.ItemText(FieldId(option));
}

class LayoutEntry : public ::testing::Test {
 protected:
  LayoutEntry() {
    dialog_.Create();
    dialog_.show();
    dialog_.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
  }

  // Chooses "Layout..." on the system menu and runs `use` on the dialog it
  // opens; `use` ends it.
  void OpenLayout(std::function<void(CLayoutDlg&)> use) {
    QAction* entry = nullptr;
    for (QAction* action : dialog_.GetSystemMenu()->menu().actions())
      if (action->data().toUInt() == kIdmLayout) entry = action;
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->text(), "&Layout...");
    bool opened = false;
    testing::OnNextModal([&](QWidget* modal) {
      auto* layout = dynamic_cast<CLayoutDlg*>(modal);
      ASSERT_NE(layout, nullptr);
      opened = true;
      use(*layout);
    });
    entry->trigger();
    EXPECT_TRUE(opened);
  }

  CConverterDlg dialog_;
};

TEST_F(LayoutEntry, ShowsEachOptionsLabelChoicesAndValueAndKeepsWhatOkAccepted) {
  // Depth 16, the main dialog's start: big-endian words in any packing.
  const std::map<std::string_view, std::string> chosen = {
      {"packing", "mipi"}, {"msb", ""}, {"endian", "big"}, {"header", "64"}, {"stride", "5200"}};
  OpenLayout([&](CLayoutDlg& layout) {
    for (std::size_t i = 0; i < res::kLayoutOptions.size(); ++i) {
      const OptionRow& row = RowOf(i);
      SCOPED_TRACE(row.name);
      QWidget* field = layout.Item(res::LayoutFieldId(i));
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(Shown(layout, row.name), row.get(RunOptions{})) << "the table's default";
      if (auto* check = qobject_cast<QCheckBox*>(field)) {
        EXPECT_EQ(check->text().toStdString(), row.label);
      } else {
        // The label stands on the field's line, to its left.
        const QLabel* label = nullptr;
        for (const QLabel* candidate : layout.findChildren<QLabel*>())
          if (candidate->text().toStdString() == row.label) label = candidate;
        ASSERT_NE(label, nullptr);
        EXPECT_LT(label->geometry().right(), field->geometry().left());
        EXPECT_GE(label->geometry().center().y(), field->geometry().top());
        EXPECT_LE(label->geometry().center().y(), field->geometry().bottom());
      }
      if (auto* box = qobject_cast<QComboBox*>(field)) {
        QStringList offered;
        for (int k = 0; k < box->count(); ++k)
          offered << box->itemText(k);
        EXPECT_EQ(offered.join('|').toStdString(), ShownChoices(row, "|"));
      }
      Enter(layout, row.name, chosen.at(row.name));
    }
    PressOk(layout);
  });
  EXPECT_EQ(dialog_.Settings().layout, (RawLayout{.depth = 16,
                                                  .packing = Packing::kMipi,
                                                  .endian = ByteOrder::kBig,
                                                  .header = 64,
                                                  .stride = 5200}));

  // Shown again as chosen; Escape keeps it though fields were changed.
  OpenLayout([&](CLayoutDlg& layout) {
    for (const auto& [option, text] : chosen)
      EXPECT_EQ(Shown(layout, option), text) << option;
    Enter(layout, "header", "0");
    QTest::keyClick(&layout, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog_.Settings().layout.header, 64u);
}

// The message mirelva-cli gives for `options` on a 62 x 40 10-bit capture.
std::string CliRefusal(const std::vector<std::string>& options) {
  std::vector<std::string> args = {"bmp", "--width", "62", "--height", "40", "--depth", "10"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("capture.raw");
  const testing::CliRun cli = testing::RunCli(args);
  EXPECT_EQ(cli.exitCode, 2) << cli.err;
  return cli.err;
}

TEST_F(LayoutEntry, RefusesWhatTheCommandLineRefusesWithItsMessageAtTheField) {
  struct Case {
    const char* option;
    std::string bad;
    std::string good;
    bool mipi;  // with --packing mipi
  };
  const Case cases[] = {
      {"header", "-1", "0", false},
      {"header", "4k", "4096", false},
      {"stride", "", "0", false},
      {"msb", "1", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " '" + c.bad + "'");
    std::vector<std::string> options;
    if (c.mipi) options = {"--packing", "mipi"};
    options.push_back("--" + std::string(c.option));
    if (c.bad != "1") options.push_back(c.bad);
    const std::string cli = CliRefusal(options);

    OpenLayout([&](CLayoutDlg& layout) {
      if (c.mipi) Enter(layout, "packing", "mipi");
      Enter(layout, c.option, c.bad);
      MessageRecorder messages;
      PressOk(layout);
      ASSERT_EQ(messages.messages.size(), 1u);
      const std::string& message = messages.messages[0].text;
      EXPECT_NE(cli.find(message), std::string::npos) << message << "\nvs\n" << cli;
      EXPECT_TRUE(layout.isVisible()) << "OK is refused";
      EXPECT_EQ(layout.focusWidget(), FieldOf(layout, c.option));

      Enter(layout, c.option, c.good);
      PressOk(layout);
      EXPECT_EQ(messages.messages.size(), 1u);
      EXPECT_FALSE(layout.isVisible()) << "accepted once put right";
    });
  }
}

TEST_F(LayoutEntry, ALayoutThatDoesNotSuitTheWidthOrDepthStopsTheCommand) {
  // 10-bit MIPI rows of 62 samples take 80 bytes; 10-bit samples are no
  // 16-bit words.
  const std::vector<std::vector<std::string>> cases = {
      {"--packing", "mipi", "--stride", "79"},
      {"--packing", "aligned", "--stride", "0", "--endian", "big"}};
  TempDir dir;
  testing::WriteFile(dir / "capture.raw", testing::Bytes(100 * 40));
  testing::FakeFileChooser chooser;
  chooser.answer = std::vector<std::string>{(dir / "capture.raw").string()};
  dialog_.SendCommand(control::kAdd);
  for (const std::vector<std::string>& options : cases) {
    SCOPED_TRACE(options.back());
    OpenLayout([&](CLayoutDlg& layout) {
      for (std::size_t i = 0; i < options.size(); i += 2)
        Enter(layout, options[i].substr(2), options[i + 1]);
      PressOk(layout);
    });
    dialog_.SetItemText(control::kWidth, "62");
    dialog_.SetItemText(control::kHeight, "40");
    dialog_.CheckRadio(control::kIn10Bits);
    MessageRecorder messages;
    dialog_.SendCommand(control::kRawToBmp);
    ASSERT_EQ(messages.messages.size(), 1u);
    const std::string cli = CliRefusal(options);
    EXPECT_NE(cli.find(messages.messages[0].text), std::string::npos)
        << messages.messages[0].text << "\nvs\n"
        << cli;
    EXPECT_EQ(testing::Listing(dir.path()), std::set<std::string>{"capture.raw"});
    dialog_.CheckRadio(control::kIn16Bits);
  }
}

// Bytes of every file in `folder`, by name.
std::map<std::string, testing::Bytes> Files(const fs::path& folder) {
  std::map<std::string, testing::Bytes> files;
  for (const std::string& name : testing::Listing(folder))
    files[name] = testing::ReadFile(folder / name);
  return files;
}

TEST_F(LayoutEntry, AMipiCaptureConvertsAsTheCommandLineConvertsIt) {
  // RAW10 rows of 62 samples: 15 whole groups and one of two samples, 80
  // bytes, in a buffer whose rows are 96 bytes apart behind a 32-byte
  // header. Every byte that holds no sample is noise.
  constexpr unsigned kWidth = 62, kHeight = 40;
  const RawLayout layout{.depth = 10, .packing = Packing::kMipi, .header = 32, .stride = 96};
  TempDir dialogDir, cliDir;
  testing::WriteFile(
      dialogDir / "scene.raw",
      testing::EncodeLayout(testing::BayerScene(kWidth, kHeight, 10, CfaPattern::kGbrg, 3), kWidth,
                            kHeight, layout, /*junk=*/true));
  fs::copy_file(dialogDir / "scene.raw", cliDir / "scene.raw");

  dialog_.SetItemText(control::kWidth, std::to_string(kWidth));
  dialog_.SetItemText(control::kHeight, std::to_string(kHeight));
  dialog_.CheckRadio(control::kIn10Bits);
  dialog_.CheckRadio(control::kCfa3);
  OpenLayout([](CLayoutDlg& dialog) {
    Enter(dialog, "packing", "mipi");
    Enter(dialog, "header", "32");
    Enter(dialog, "stride", "96");
    PressOk(dialog);
  });
  testing::FakeFileChooser chooser;
  chooser.answer = std::vector<std::string>{(dialogDir / "scene.raw").string()};
  dialog_.SendCommand(control::kAdd);
  MessageRecorder messages;
  // The layout holds for every run that follows.
  dialog_.SendCommand(control::kRawToBmp);
  dialog_.SendCommand(control::kSplitRaw);
  EXPECT_TRUE(messages.messages.empty());

  for (const char* command : {"bmp", "split"}) {
    const testing::CliRun cli = testing::RunCli(
        {command, "--width", "62", "--height", "40", "--depth", "10", "--cfa", "gbrg", "--packing",
         "mipi", "--header", "32", "--stride", "96", "scene.raw"},
        testing::CliRunOptions(cliDir.path()));
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
  }
  const std::map<std::string, testing::Bytes> fromDialog = Files(dialogDir.path());
  EXPECT_EQ(fromDialog.size(), 6u);
  EXPECT_TRUE(fromDialog == Files(cliDir.path()));
}

}  // namespace
}  // namespace mirelva
