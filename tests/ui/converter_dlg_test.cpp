#include "ui/converter_dlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/formats.h"
#include "core/raw_reader.h"
#include "output/reencode.h"
#include "output/steps.h"
#include "platform/dialog_units.h"
#include "platform/file_dialog.h"
#include "res/resources.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/raw_encoder.h"
#include "ui/about_box.h"
#include "ui/control_ids.h"
#include "ui/setting_controls.h"

namespace mirelva {
namespace {

namespace fs = std::filesystem;
using platform::DluToPixels;
using testing::FakeFileChooser;
using testing::MessageRecorder;
using testing::TempDir;

class ConverterDlgTest : public ::testing::Test {
 protected:
  // Create runs here, so a test body starts with the controls in place but the window not yet
  // shown.
  ConverterDlgTest() : dialog_(std::make_unique<CConverterDlg>()) { dialog_->Create(); }

  CConverterDlg& dialog() { return *dialog_; }

  template <typename Widget = QWidget>
  Widget* item(ControlId id) {
    Widget* widget = dialog_->ItemAs<Widget>(id);
    // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
    // value. The streamed ID tells which control was missing.
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
  }

  // click() runs the command before it returns, so its effects can be checked on the next line.
  void Click(ControlId id) { item<QPushButton>(id)->click(); }

  // Needed by tests that ask for visibility or for QApplication::focusWidget(): a child is not
  // visible while its window is hidden, and the application's focus widget belongs to an active
  // window.
  void ShowActive() {
    dialog_->show();
    dialog_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
  }

  // Lists `paths` through "Add".
  void Add(std::vector<std::string> paths) {
    // The chooser has to be alive during the click, as the command asks for its files from within
    // it.
    FakeFileChooser chooser;
    chooser.answer = std::move(paths);
    Click(control::kAdd);
  }

  // Each pair is the file name and full path as the list shows them, so a test compares both
  // columns and the row order at once.
  std::vector<std::pair<std::string, std::string>> Rows() {
    std::vector<std::pair<std::string, std::string>> rows;
    platform::ListView& list = dialog().fileList();
    for (int row = 0; row < list.RowCount(); ++row)
      rows.emplace_back(list.ItemText(row, 0), list.ItemText(row, 1));
    return rows;
  }

 private:
  std::unique_ptr<CConverterDlg> dialog_;
};

// A small capture: 20 x 6 samples of 10 bits, row-aligned, every value
// different so that a swapped or shifted sample shows.
std::vector<std::uint8_t> SmallCapture(unsigned seed) {
  std::vector<std::uint16_t> samples(20 * 6);
  // 37 is odd and so shares no factor with 1024, which keeps the 120 values apart. With seed 1 the
  // samples start 101, 138, 175; sample 25 is 1026 % 1024 = 2. Another seed shifts the sequence,
  // so two captures differ.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint16_t>((i * 37 + seed * 101) % 1024);
  // A row of 20 samples takes 200 bits, padded to 28 bytes, so the capture has 168 bytes.
  return testing::EncodeRaw(samples, 20, 6, 10, false);
}

// The files a command left in `folder` besides `inputs`, by name.
std::map<std::string, std::vector<std::uint8_t>> Outputs(const fs::path& folder,
                                                         const std::set<std::string>& inputs) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Keyed by bare file name, so that outputs from two different folders can be compared with
    // each other.
    if (!inputs.count(name)) files[name] = testing::ReadFile(entry.path());
  }
  return files;
}

TEST_F(ConverterDlgTest, StartsWithTheDefaultSettings) {
  for (ControlId radio : {control::kCfa1, control::kIn16Bits, control::kOut16Bits})
    EXPECT_TRUE(dialog().IsItemChecked(radio)) << radio;
  for (ControlId radio :
       {control::kCfa2, control::kCfa3, control::kCfa4, control::kIn8Bits, control::kIn10Bits,
        control::kIn12Bits, control::kOut8Bits, control::kOut12Bits, control::kRawPack})
    EXPECT_FALSE(dialog().IsItemChecked(radio)) << radio;

  const std::map<ControlId, std::string> texts = {
      {control::kGainR, "256"},   {control::kGainG, "256"},   {control::kGainB, "256"},
      {control::kWidth, "2528"},  {control::kHeight, "1896"}, {control::kObOffset, "0"},
      {control::kCurrentPath, ""}};
  for (const auto& [id, text] : texts)
    EXPECT_EQ(dialog().ItemText(id), text) << id;

  // The same defaults once more, now as the settings that a command would get from the controls.
  const RawSettings settings = dialog().Settings();
  EXPECT_EQ(settings.width, 2528);
  EXPECT_EQ(settings.height, 1896);
  EXPECT_EQ(settings.layout.depth, 16u);
  EXPECT_EQ(settings.cfa, CfaPattern::kRggb);
  EXPECT_EQ(settings.layout.packing, Packing::kAligned);
  EXPECT_EQ(settings.gainR, 256);
  EXPECT_EQ(settings.obOffset, 0);
  EXPECT_EQ(settings.outputDepth, 16u);

  EXPECT_TRUE(IsIdentity(dialog().gammaTable()));
  EXPECT_EQ(dialog().gammaTable().curveLoaded, 0);
  EXPECT_EQ(dialog().windowTitle(), "Open Raw File");
  EXPECT_FALSE(dialog().windowIcon().availableSizes().isEmpty());
  // QWidget::focusWidget() remembers the child that was given the focus even while the window is
  // hidden, so this needs no ShowActive().
  EXPECT_EQ(dialog().focusWidget(), dialog().Item(control::kAdd));
}

TEST_F(ConverterDlgTest, ListStartsEmptyWithFilenameAndPathColumns) {
  platform::ListView& list = dialog().fileList();
  ASSERT_TRUE(list.IsBound());
  // The list object wraps the control of the template rather than a widget of its own.
  EXPECT_EQ(list.widget(), dialog().Item(control::kFileList));
  ASSERT_EQ(list.ColumnCount(), 2);
  EXPECT_EQ(list.ColumnTitle(0), "Filename");
  EXPECT_EQ(list.ColumnWidth(0), 400);
  EXPECT_EQ(list.ColumnTitle(1), "Path");
  EXPECT_EQ(list.ColumnWidth(1), 1000);
  EXPECT_EQ(dialog().RowCount(), 0u);
}

// The expected set is checked both ways: a listed control must be hidden and any other control
// with an ID must be visible. The labels have no such list, so the one hidden label is known by
// its text.
TEST_F(ConverterDlgTest, OnlyTheTemplatesHiddenControlsAreHidden) {
  ShowActive();
  const std::set<ControlId> hidden = {control::kCurrentPath, control::kVaAnalysis,
                                      control::kObOffset, control::kRawPack};
  for (const platform::ControlTemplate& control : res::kMainDialog.controls) {
    if (control.id == platform::kNoId) continue;
    EXPECT_EQ(item(control.id)->isVisible(), !hidden.count(control.id)) << control.id;
  }
  for (const QLabel* label : dialog().findChildren<QLabel*>())
    EXPECT_EQ(label->isVisible(), label->text() != "OB(16Bits)") << label->text().toStdString();
}

TEST_F(ConverterDlgTest, ControlsSitWhereTheTemplatePutsThem) {
  const platform::BaseUnits units = dialog().baseUnits();
  EXPECT_EQ(dialog().size(), DluToPixels(0, 0, 199, 226, units).size());

  // Controls without an ID are matched by their place and kind.
  std::multiset<std::pair<int, int>> unnamed;
  // Collects the top left corner of each direct child that is not a window, whether or not it has
  // an ID. A control without an ID then needs a child at its corner; its size is not compared
  // here.
  for (QWidget* child : dialog().findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) unnamed.insert({child->x(), child->y()});

  for (const platform::ControlTemplate& control : res::kMainDialog.controls) {
    QRect expected = DluToPixels(control.x, control.y, control.cx, control.cy, units);
    // Pictures are 30 x 30 pixels whatever the font, so just their position comes from dialog
    // units.
    if (control.kind == platform::ControlKind::kPicture) expected.setSize({30, 30});
    if (control.id != platform::kNoId) {
      EXPECT_EQ(item(control.id)->geometry(), expected) << control.id;
    } else {
      EXPECT_TRUE(unnamed.count({expected.x(), expected.y()})) << control.text;
    }
  }
  int pictures = 0;
  for (const QLabel* label : dialog().findChildren<QLabel*>()) {
    if (label->pixmap().isNull()) continue;
    ++pictures;
    EXPECT_EQ(label->size(), QSize(30, 30));
  }
  // The count catches a picture that failed to load, which the loop above would skip.
  EXPECT_EQ(pictures, 4);
}

// `group` lists the radios that exclude each other, and `startChecked` the one of them that a new
// dialog has checked.
struct RadioGroupCase {
  const char* name;
  std::vector<ControlId> group;
  ControlId startChecked;
};

void PrintTo(const RadioGroupCase& c, std::ostream* os) {
  *os << c.name;
}

class MainRadioGroups : public ConverterDlgTest,
                        public ::testing::WithParamInterface<RadioGroupCase> {};

TEST_P(MainRadioGroups, ClickingOneClearsTheRestOfItsGroupOnly) {
  const std::vector<ControlId> defaults = {control::kCfa1, control::kIn16Bits, control::kOut16Bits};
  const std::vector<ControlId>& group = GetParam().group;
  for (ControlId clicked : group) {
    // The second click lands on a radio that is already checked, which must stay checked rather
    // than toggle off.
    for (int twice = 0; twice < 2; ++twice) {
      item<QRadioButton>(clicked)->click();
      for (ControlId radio : group)
        EXPECT_EQ(dialog().IsItemChecked(radio), radio == clicked);
      // The defaults of the other groups must survive. In the Cfa group, for example, kIn16Bits
      // and kOut16Bits stay checked throughout, while kCfa1 is skipped because the clicks change
      // it.
      for (ControlId other : defaults) {
        if (other != GetParam().startChecked) {
          EXPECT_TRUE(dialog().IsItemChecked(other)) << other;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, MainRadioGroups,
                         ::testing::Values(RadioGroupCase{"InRaw",
                                                          {control::kIn8Bits, control::kIn16Bits,
                                                           control::kIn10Bits, control::kIn12Bits},
                                                          control::kIn16Bits},
                                           RadioGroupCase{"Cfa",
                                                          {control::kCfa1, control::kCfa2,
                                                           control::kCfa3, control::kCfa4},
                                                          control::kCfa1},
                                           RadioGroupCase{"OutRaw",
                                                          {control::kOut8Bits, control::kOut16Bits,
                                                           control::kOut12Bits},
                                                          control::kOut16Bits}),
                         [](const auto& info) { return std::string(info.param.name); });

// `value` is what the 16-bit field makes of `text`: 65536 wraps to 0 and -1 to 65535, and reading
// stops at the first character that is not part of a number.
struct FieldCase {
  const char* name;
  const char* text;
  std::uint16_t value;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class NumberFields : public ConverterDlgTest, public ::testing::WithParamInterface<FieldCase> {};

// Width goes straight into 16 bits, while a gain is kept as typed and brought to 16 bits by
// DecodedGain, so both routes must agree. Height is left alone to show that the fields do not mix.
TEST_P(NumberFields, TypedTextReadsByTheNumberRule) {
  dialog().SetItemText(control::kWidth, GetParam().text);
  dialog().SetItemText(control::kGainB, GetParam().text);
  const RawSettings settings = dialog().Settings();
  EXPECT_EQ(settings.width, GetParam().value);
  EXPECT_EQ(DecodedGain(settings.gainB), GetParam().value);
  EXPECT_EQ(settings.height, 1896);
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberFields,
                         ::testing::Values(FieldCase{"Past16Bits", "65536", 0},
                                           FieldCase{"MinusOne", "-1", 65535},
                                           FieldCase{"Empty", "", 0},
                                           FieldCase{"TrailingLetters", "12abc", 12},
                                           FieldCase{"LeadingBlank", " 300", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each control is moved off its default first, so a field read from the wrong control, or not read
// at all, shows up as a wrong value.
TEST_F(ConverterDlgTest, ReadsEveryFieldFromItsControlAfterShowingTheRowsPath) {
  dialog().SetItemText(control::kWidth, "65536");
  dialog().SetItemText(control::kHeight, "7");
  dialog().SetItemText(control::kGainR, "-1");
  dialog().SetItemText(control::kGainG, "");
  dialog().SetItemText(control::kGainB, "300");
  dialog().SetItemText(control::kObOffset, "-64");
  dialog().CheckRadio(control::kCfa2);
  dialog().CheckRadio(control::kIn10Bits);
  dialog().CheckRadio(control::kOut8Bits);
  dialog().SetItemChecked(control::kRawPack, true);

  // ForRow is what a batch calls for each row: it puts the path in the hidden path field and
  // returns the settings with that path filled in.
  const RawSettings s = dialog().ForRow("dir/a.raw");
  EXPECT_EQ(dialog().ItemText(control::kCurrentPath), "dir/a.raw");
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.height, 7);
  EXPECT_EQ(s.gainR, -1) << "as typed, for the re-encoded file's name";
  EXPECT_EQ(DecodedGain(s.gainR), 65535);
  EXPECT_EQ(s.gainG, 0);
  EXPECT_EQ(s.gainB, 300);
  EXPECT_EQ(s.obOffset, -64) << "65472 lowers samples by 64";
  EXPECT_EQ(s.cfa, CfaPattern::kGrbg);
  EXPECT_EQ(s.layout.depth, 10u);
  // The pack box turns the row-aligned layout into the packed one; the depth still comes from the
  // radios.
  EXPECT_EQ(s.layout.packing, Packing::kPacked);
  EXPECT_EQ(s.outputDepth, 8u);
  EXPECT_EQ(s.path, "dir/a.raw");
}

// The rule is tested without a dialog, through a set that plays the part of the checked radios.
// Real radios exclude each other, so sets with several checked can be tried here alone. The last
// argument of RadioCode is what comes back when none is checked.
TEST(RadioRule, FirstCheckedInTableOrderWinsAndNoneGives99) {
  std::set<ControlId> checked;
  // Captures by reference, so assigning a new set to `checked` changes the answers of the same
  // function.
  const auto isChecked = [&](ControlId id) { return checked.count(id) != 0; };
  EXPECT_EQ(RadioCode(kInputDepthRadios, isChecked, InputDepth::kNone), InputDepth::kNone);

  // 12 bits is tested before 16 and 10 bits, whatever the dialog's layout.
  checked = {control::kIn10Bits, control::kIn16Bits, control::kIn12Bits};
  EXPECT_EQ(RadioCode(kInputDepthRadios, isChecked, InputDepth::kNone), InputDepth::k12);
  checked = {control::kIn10Bits};
  EXPECT_EQ(RadioCode(kInputDepthRadios, isChecked, InputDepth::kNone), InputDepth::k10);
  // kCfa3 comes before kCfa4 in the table, so its pattern wins.
  checked = {control::kCfa4, control::kCfa3};
  EXPECT_EQ(RadioCode(kCfaRadios, isChecked, CfaPattern::kNone), CfaPattern::kGbrg);
}

// This rule runs the other way from RadioCode: a later match replaces an earlier one, so 8 and 12
// bits together give 12. With none checked the depth is 16.
TEST(OutputDepthRule, LastCheckedInTestOrderWins) {
  std::set<ControlId> checked;
  const auto isChecked = [&](ControlId id) { return checked.count(id) != 0; };
  EXPECT_EQ(OutputDepthCode(isChecked), 16u);
  checked = {control::kOut8Bits};
  EXPECT_EQ(OutputDepthCode(isChecked), 8u);
  checked = {control::kOut8Bits, control::kOut12Bits};
  EXPECT_EQ(OutputDepthCode(isChecked), 12u);
}
class AddCommand : public ConverterDlgTest {
 protected:
  AddCommand() {
    // The files must exist, since "Add" refuses a file it cannot open. Their three bytes are no
    // full capture, which does not matter for listing them.
    for (const char* name : {"a.raw", "b.raw", "c.raw"})
      testing::WriteFile(folder_ / name, {1, 2, 3});
  }
  std::string path(const std::string& name) { return (folder_ / name).string(); }
  TempDir folder_;
};

TEST_F(AddCommand, AppendsEveryChosenFileInOrderDuplicatesIncluded) {
  FakeFileChooser chooser;
  chooser.answer = std::vector<std::string>{path("b.raw"), path("a.raw"), path("c.raw")};
  Click(control::kAdd);
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_TRUE(chooser.requests[0].multipleSelection);
  // Captures named otherwise (.bin, none) can be listed too.
  EXPECT_EQ(chooser.requests[0].filter, "RAW Files (*.raw)|*.raw|All files (*)|*||");
  EXPECT_EQ(platform::ToQtFilter(chooser.requests[0].filter).toStdString(),
            "RAW Files (*.raw *.RAW);;All files (*)");
  EXPECT_EQ(chooser.requests[0].owner, &dialog());

  // The same file a second time gets a row of its own, which is row 3 below.
  chooser.answer = std::vector<std::string>{path("a.raw")};
  Click(control::kAdd);
  const std::vector<std::pair<std::string, std::string>> expected = {{"b.raw", path("b.raw")},
                                                                     {"a.raw", path("a.raw")},
                                                                     {"c.raw", path("c.raw")},
                                                                     {"a.raw", path("a.raw")}};
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(dialog().RowPath(3), path("a.raw"));
  EXPECT_EQ(dialog().ItemText(control::kWidth), "2528");
}

// The working directory is back in place before the rows are read, so the path has to be made
// absolute when the file is added. The folder "sub" has to exist because the system looks it up
// before it follows "..".
TEST_F(AddCommand, ListsRelativeChoicesByTheirFullPath) {
  const fs::path before = fs::current_path();
  fs::create_directory(folder_ / "sub");
  fs::current_path(folder_.path());
  Add({"./sub/../c.raw"});
  fs::current_path(before);
  EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, std::string>>{{"c.raw", path("c.raw")}}));
}

// Each name alone has at least 47 bytes, so 120 of them pass 5600 bytes whatever the folder is
// called. The ASSERT on nameBytes keeps the test meaningful if the names are ever shortened.
TEST_F(AddCommand, TakesASelectionFarBeyondFourThousandBytesOfNames) {
  std::vector<std::string> chosen;
  std::size_t nameBytes = 0;
  for (int i = 0; i < 120; ++i) {
    const std::string name =
        "capture_of_a_rather_long_descriptive_name_" + std::to_string(i) + ".raw";
    testing::WriteFile(folder_ / name, {});
    chosen.push_back(path(name));
    // The extra byte stands for a separator between names.
    nameBytes += chosen.back().size() + 1;
  }
  ASSERT_GT(nameBytes, 4000u);
  MessageRecorder messages;
  Add(chosen);
  ASSERT_EQ(dialog().RowCount(), chosen.size());
  for (std::size_t row = 0; row < chosen.size(); ++row)
    EXPECT_EQ(dialog().RowPath(row), chosen[row]);
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(AddCommand, StopsAtAFileThatCannotBeOpenedKeepingEarlierRows) {
  MessageRecorder messages;
  // b.raw exists and still must not be listed, because the command ends at the first file that
  // fails; a.raw, added before it, stays.
  Add({path("a.raw"), path("gone.raw"), path("b.raw")});
  EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, std::string>>{{"a.raw", path("a.raw")}}));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text,
            "cannot open " + path("gone.raw") + ": No such file or directory");
  EXPECT_EQ(messages.messages[0].owner, &dialog());

  // On Linux a folder can be opened for reading and the error comes with the read, so this message
  // needs more than a successful open. The recorder keeps the earlier message, hence the index 1.
  Add({folder_.path().string()});
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[1].text,
            "cannot open " + folder_.path().string() + ": Is a directory");
  EXPECT_EQ(dialog().RowCount(), 1u);
}

// An unset answer stands for a cancelled chooser, unlike an empty choice of files.
TEST_F(AddCommand, CancelledAddsNothing) {
  FakeFileChooser chooser;  // answers nothing
  Click(control::kAdd);
  EXPECT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(dialog().RowCount(), 0u);
}

TEST_F(AddCommand, RemoveAllEmptiesTheListAndKeepsItsColumns) {
  Add({path("a.raw"), path("b.raw")});
  ASSERT_EQ(dialog().RowCount(), 2u);
  Click(control::kRemoveAll);
  EXPECT_EQ(dialog().RowCount(), 0u);
  // Emptying an empty list must do no harm, and the list must still take rows afterwards.
  Click(control::kRemoveAll);
  EXPECT_EQ(dialog().RowCount(), 0u);
  EXPECT_EQ(dialog().fileList().ColumnCount(), 2);
  Add({path("c.raw")});
  EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, std::string>>{{"c.raw", path("c.raw")}}));
}

// The settings every batch comparison runs with, in the dialog and in a
// fixed source alike.
void ApplyBatchSettings(platform::Dialog& dialog) {
  dialog.SetItemText(control::kWidth, "20");
  dialog.SetItemText(control::kHeight, "6");
  dialog.CheckRadio(control::kIn10Bits);
  dialog.CheckRadio(control::kCfa3);
  dialog.SetItemText(control::kGainR, "300");
  dialog.SetItemText(control::kGainB, "200");
  dialog.CheckRadio(control::kOut12Bits);
}

// Must set the same values as the overload for the dialog: BatchButtons compares the files made
// from both. kCfa3 is the radio for kGbrg, and the green gain is left at its default in both.
void ApplyBatchSettings(testing::FakeSettings& source) {
  source.SetGeometry(20, 6, InputDepth::k10, false, CfaPattern::kGbrg);
  source.values.gainR = 300;
  source.values.gainB = 200;
  source.values.outputDepth = 12;
}

// `step` makes the reference step for the button. It is given the gamma table because re-encoding
// needs one; the other two ignore it.
struct BatchCase {
  const char* name;
  ControlId button;
  std::function<FileStep(const GammaTable&)> step;
};

void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.name;
}

class BatchButtons : public ConverterDlgTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchButtons, WriteExactlyWhatTheBatchWritesWithTheSameSettings) {
  const std::set<std::string> inputs = {"one.raw", "two.raw"};
  // Two folders with identical inputs, one for the dialog and one for the direct batch, so neither
  // run can overwrite the other's output.
  TempDir viaDialog, reference;
  for (const TempDir* folder : {&viaDialog, &reference}) {
    testing::WriteFile(*folder / "one.raw", SmallCapture(1));
    testing::WriteFile(*folder / "two.raw", SmallCapture(2));
  }

  ApplyBatchSettings(dialog());
  // one.raw is listed twice, so its outputs are written again over the first ones; the reference
  // list repeats it in the same place.
  Add({(viaDialog / "one.raw").string(), (viaDialog / "two.raw").string(),
       (viaDialog / "one.raw").string()});
  MessageRecorder messages;
  Click(GetParam().button);
  EXPECT_TRUE(messages.messages.empty());
  // The path field is left at the last row, which here is one.raw again.
  EXPECT_EQ(dialog().ItemText(control::kCurrentPath), (viaDialog / "one.raw").string());

  testing::FakeSettings source;
  ApplyBatchSettings(source);
  const testing::FakeList list({(reference / "one.raw").string(), (reference / "two.raw").string(),
                                (reference / "one.raw").string()});
  // A default table stands for the dialog's, as no curve has been loaded there.
  const GammaTable table;
  RunBatch(list, source, table, GetParam().step(table));

  const auto written = Outputs(viaDialog.path(), inputs);
  // Two empty maps would compare equal, so a command that wrote nothing is caught here first.
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(written, Outputs(reference.path(), inputs));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BatchButtons,
    ::testing::Values(BatchCase{"RawToBmp", control::kRawToBmp,
                                [](const GammaTable&) { return ColourPreviewStep(); }},
                      BatchCase{"SplitRaw", control::kSplitRaw,
                                [](const GammaTable&) { return ChannelSplitStep(); }},
                      BatchCase{"RawToRaw", control::kRawToRaw,
                                [](const GammaTable& t) { return ReencodeStep(t); }}),
    [](const auto& info) { return std::string(info.param.name); });

class CurveButtons : public ConverterDlgTest {
 protected:
  CurveButtons() {
    testing::WriteFile(folder_ / "in.raw", SmallCapture(3));
    std::vector<std::uint8_t> curve(256);
    // A curve that falls from 255 to 0 is far from the identity, so a load that did nothing cannot
    // pass.
    for (std::size_t k = 0; k < curve.size(); ++k)
      curve[k] = static_cast<std::uint8_t>(255 - k);
    testing::WriteFile(folder_ / "falling.amp", curve);
    ApplyBatchSettings(dialog());
    Add({input()});
  }
  std::string input() { return (folder_ / "in.raw").string(); }
  std::string path(const std::string& name) { return (folder_ / name).string(); }
  // The name carries the settings of ApplyBatchSettings, so a change there has to be made here
  // too. The width of 20 appears as 32.
  std::string ReencodedAs(bool curveLoaded) {
    // Named after the decoded size, whose width is widened to a multiple of 32.
    return ReencodedName(input(), WidenedWidth(20), 6, 300, 256, 200, curveLoaded, 12);
  }
  // Leaving the answer unset plays a cancelled chooser. The checks on the request hold for each
  // load, cancelled or not.
  void Load(std::optional<std::vector<std::string>> answer) {
    FakeFileChooser chooser;
    chooser.answer = std::move(answer);
    Click(control::kLoadCurve);
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_FALSE(chooser.requests[0].multipleSelection);
    EXPECT_EQ(chooser.requests[0].filter, "GAMMA Files (*.amp)|*.amp||");
  }
  TempDir folder_;
};

TEST_F(CurveButtons, LoadMarksReencodedNamesAndResetRemovesTheMark) {
  Load(std::vector<std::string>{path("falling.amp")});
  EXPECT_EQ(dialog().gammaTable().curveLoaded, 1);
  // The first point of the falling curve is 255, scaled to 16 bits as 255 * 256 = 65280.
  EXPECT_EQ(dialog().gammaTable().entries[0], 65280);
  Click(control::kRawToRaw);
  EXPECT_TRUE(fs::exists(ReencodedAs(true)));
  EXPECT_FALSE(fs::exists(ReencodedAs(false)));
  // Removed so that the last check shows that the run after the reset wrote no marked file.
  fs::remove(ReencodedAs(true));

  Click(control::kResetCurve);
  EXPECT_EQ(dialog().gammaTable().curveLoaded, 0);
  EXPECT_TRUE(IsIdentity(dialog().gammaTable()));
  Click(control::kRawToRaw);
  EXPECT_TRUE(fs::exists(ReencodedAs(false)));
  EXPECT_FALSE(fs::exists(ReencodedAs(true)));
}

TEST_F(CurveButtons, UnreadableOrCancelledLoadLeavesTheCurveInForce) {
  Load(std::vector<std::string>{path("falling.amp")});
  // Kept as a copy, so that the comparisons below are with the curve as it was before the failed
  // load.
  const GammaTable loaded = dialog().gammaTable();
  MessageRecorder messages;

  Load(std::vector<std::string>{path("missing.amp")});
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].text.find(path("missing.amp")), std::string::npos);
  EXPECT_NE(messages.messages[0].text.find("No such file or directory"), std::string::npos);
  EXPECT_EQ(dialog().gammaTable().entries, loaded.entries);
  EXPECT_EQ(dialog().gammaTable().curveLoaded, 1);

  Load(std::nullopt);
  // Still the one message from the missing file: cancelling is no error and must say nothing.
  EXPECT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(dialog().gammaTable().entries, loaded.entries);
  EXPECT_EQ(dialog().gammaTable().curveLoaded, 1);
}

// A field the 16-bit controls cannot hold stops the command before any row
// is read: the message names the field and its range, the focus goes there.
struct UnfitField {
  ControlId id;
  const char* text;
  const char* message;
};

class UnfitFields : public ConverterDlgTest, public ::testing::WithParamInterface<UnfitField> {};

TEST_P(UnfitFields, StopEveryCommandNamingTheFieldAndItsRange) {
  TempDir folder;
  testing::WriteFile(folder / "in.raw", SmallCapture(5));
  ApplyBatchSettings(dialog());
  Add({(folder / "in.raw").string()});
  // The window must be active, or QApplication::focusWidget() below could not name the field.
  ShowActive();
  dialog().SetItemText(GetParam().id, GetParam().text);
  for (ControlId button : {control::kRawToBmp, control::kSplitRaw, control::kRawToRaw}) {
    SCOPED_TRACE(button);
    // Puts the focus elsewhere for each command, so the check below shows that this command moved
    // it and not the one before.
    item(control::kAdd)->setFocus();
    MessageRecorder messages;
    Click(button);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, GetParam().message);
    EXPECT_EQ(QApplication::focusWidget(), item(GetParam().id));
    // ForRow writes the path here at each row, so an empty field shows that the batch did not
    // start.
    EXPECT_EQ(dialog().ItemText(control::kCurrentPath), "") << "no row was read";
  }
  EXPECT_EQ(Outputs(folder.path(), {"in.raw"}).size(), 0u);
}

// 65504 is the largest multiple of 32 in 16 bits; a width of 65505 would be widened to 65536.
// Several texts would wrap or be cut to a usable number if they were let through: 65792 to a gain
// of 256, 99999 to 34463, "6x" to 6. They are refused instead.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnfitFields,
    ::testing::Values(
        UnfitField{control::kWidth, "99999", "Width must be a whole number in 0..65504."},
        UnfitField{control::kWidth, "65505", "Width must be a whole number in 0..65504."},
        UnfitField{control::kWidth, "", "Width must be a whole number in 0..65504."},
        UnfitField{control::kHeight, "131072", "Height must be a whole number in 0..65535."},
        UnfitField{control::kHeight, "abc", "Height must be a whole number in 0..65535."},
        UnfitField{control::kHeight, "6x", "Height must be a whole number in 0..65535."},
        UnfitField{control::kGainR, "65792", "Color Gain R must be a whole number in 0..65535."},
        UnfitField{control::kGainG, "-1", "Color Gain G must be a whole number in 0..65535."},
        UnfitField{control::kGainB, "", "Color Gain B must be a whole number in 0..65535."}));

// The counterpart to UnfitFields: both ends of the gain range are accepted, and so are blanks
// around a number.
TEST_F(ConverterDlgTest, FieldsAtTheEndsOfTheirRangesRun) {
  TempDir folder;
  testing::WriteFile(folder / "in.raw", SmallCapture(5));
  ApplyBatchSettings(dialog());
  dialog().SetItemText(control::kWidth, " 20 ");
  dialog().SetItemText(control::kGainR, "65535");
  dialog().SetItemText(control::kGainB, "0");
  Add({(folder / "in.raw").string()});
  MessageRecorder messages;
  Click(control::kRawToBmp);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_TRUE(fs::exists((folder / "in.raw").string() + ".bmp"));
  EXPECT_EQ(dialog().Settings().gainR, 65535);
}

// Unlike a missing file, a short one does replace the curve: the ten points count and the rest are
// 0. The first entry is 200 * 256 = 51200.
TEST_F(CurveButtons, AShortCurveLoadsWithAWarning) {
  testing::WriteFile(folder_ / "short.amp", std::vector<std::uint8_t>(10, 200));
  MessageRecorder messages;
  Load(std::vector<std::string>{path("short.amp")});
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text,
            "curve " + path("short.amp") + " has 10 of 256 points; the rest read as 0");
  EXPECT_EQ(dialog().gammaTable().curveLoaded, 1);
  EXPECT_EQ(dialog().gammaTable().entries[0], 200 * 256);
}

class BatchReport : public ConverterDlgTest {
 protected:
  TempDir folder_;
  std::string path(const std::string& name) { return (folder_ / name).string(); }
};

TEST_F(BatchReport, FailedRowsAreListedInOneMessage) {
  ApplyBatchSettings(dialog());
  for (const char* name : {"good.raw", "going.raw", "blocked.raw"})
    testing::WriteFile(folder_ / name, SmallCapture(4));
  Add({path("good.raw"), path("going.raw"), path("blocked.raw")});
  // Removed after it was added, since "Add" would have refused a missing file.
  fs::remove(path("going.raw"));
  // The output name of the last row is taken by a folder.
  fs::create_directory(path("blocked.raw") + ".bmp");

  MessageRecorder messages;
  Click(control::kRawToBmp);
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string& text = messages.messages[0].text;
  // rfind with position 0 can match at the start alone, so this checks what the text begins with.
  EXPECT_EQ(text.rfind("2 of 3 files could not be converted:\n", 0), 0u) << text;
  // The line break in front and the colon behind make sure that the path starts a line of the
  // report and has a reason after it.
  EXPECT_NE(text.find("\n" + path("going.raw") + ": "), std::string::npos) << text;
  EXPECT_NE(text.find("\n" + path("blocked.raw") + ": "), std::string::npos) << text;
  EXPECT_EQ(text.find(path("good.raw")), std::string::npos) << text;
  // The rows that fail do not undo the one that was converted.
  EXPECT_TRUE(fs::is_regular_file(path("good.raw") + ".bmp"));
}

TEST_F(BatchReport, WarnedRowsAreListedAndACleanRunIsSilent) {
  ApplyBatchSettings(dialog());
  testing::WriteFile(folder_ / "whole.raw", SmallCapture(6));
  std::vector<std::uint8_t> shortCapture = SmallCapture(7);
  // Cuts the 168 bytes to 84, three of the six rows.
  shortCapture.resize(shortCapture.size() / 2);
  testing::WriteFile(folder_ / "short.raw", shortCapture);
  Add({path("whole.raw")});

  MessageRecorder messages;
  Click(control::kSplitRaw);
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_TRUE(fs::exists(path("whole.raw") + "_Gb.bmp"));

  Add({path("short.raw")});
  // Runs over both rows again, so the report counts one warning out of two files while whole.raw
  // gets no line.
  Click(control::kSplitRaw);
  ASSERT_EQ(messages.messages.size(), 1u);
  const std::string& text = messages.messages[0].text;
  EXPECT_EQ(
      text.rfind("1 of 2 files converted with a warning:\n" + path("short.raw") + ": file is short",
                 0),
      0u)
      << text;
  EXPECT_EQ(messages.messages[0].icon, platform::MessageIcon::kWarning);
  // A short file is still converted; that is what sets a warning apart from a failure.
  EXPECT_TRUE(fs::exists(path("short.raw") + "_Gb.bmp"));
}

// Notes the cursor whenever the batch reads the settings.
class CursorWatchingDlg : public CConverterDlg {
 public:
  // ForRow is called from inside the batch, which makes it a place to look at the cursor during
  // the run. With no override cursor set the pointer is null and counts as an arrow. The base
  // version still does the work, so the batch runs as usual.
  RawSettings ForRow(const std::string& path) override {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    shapes.push_back(cursor ? cursor->shape() : Qt::ArrowCursor);
    return CConverterDlg::ForRow(path);
  }
  std::vector<Qt::CursorShape> shapes;
};

TEST(BatchCursor, WaitCursorShowsWhileTheBatchRunsAndIsGoneForTheReport) {
  TempDir folder;
  CursorWatchingDlg dialog;
  dialog.Create();
  ApplyBatchSettings(dialog);
  {
    FakeFileChooser chooser;
    testing::WriteFile(folder / "a.raw", SmallCapture(8));
    chooser.answer = std::vector<std::string>{(folder / "a.raw").string()};
    dialog.SendCommand(control::kAdd);
  }
  // The file had to exist to be listed; now its row fails, and the run ends with a report.
  fs::remove(folder / "a.raw");
  // Drops whatever was noted before the command, so that the shapes below come from the batch
  // alone.
  dialog.shapes.clear();

  std::vector<const QCursor*> cursorsAtReport;
  platform::ScopedMessageHandler messages([&](const platform::MessageRequest&) {
    cursorsAtReport.push_back(QGuiApplication::overrideCursor());
  });
  dialog.SendCommand(control::kRawToRaw);
  // Without this check an empty list would pass the loop below unseen.
  ASSERT_FALSE(dialog.shapes.empty());
  for (Qt::CursorShape shape : dialog.shapes)
    EXPECT_EQ(shape, Qt::WaitCursor);
  // One null entry means one report, shown after the wait cursor had been taken away.
  EXPECT_EQ(cursorsAtReport, std::vector<const QCursor*>{nullptr});
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The row is there to show that Enter did not press a button such as "Remove All" by default. The
// focus must move to another control and not just leave the edit.
TEST_F(ConverterDlgTest, EnterInAnEditMovesOnAndKeepsTheList) {
  TempDir folder;
  testing::WriteFile(folder / "a.raw", {});
  Add({(folder / "a.raw").string()});
  ShowActive();
  for (ControlId id : {control::kWidth, control::kGainB}) {
    SCOPED_TRACE(id);
    item(id)->setFocus();
    QTest::keyClick(item(id), Qt::Key_Return);
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_NE(QApplication::focusWidget(), item(id));
    EXPECT_NE(QApplication::focusWidget(), nullptr);
  }
  EXPECT_EQ(dialog().RowCount(), 1u);
}

// With the focus on a push button Enter acts on that button: the emptied list shows the press, and
// the dialog must not take the key as its own end.
TEST_F(ConverterDlgTest, EnterOnAPushButtonPressesItAndTheDialogStays) {
  TempDir folder;
  testing::WriteFile(folder / "a.raw", {});
  Add({(folder / "a.raw").string()});
  ShowActive();
  item(control::kRemoveAll)->setFocus();
  QTest::keyClick(item(control::kRemoveAll), Qt::Key_Return);
  EXPECT_TRUE(dialog().isVisible());
  EXPECT_EQ(dialog().RowCount(), 0u);
}

TEST_F(ConverterDlgTest, EscapeEndsTheDialogAsCancel) {
  ShowActive();
  // The key goes to an edit field, so the field must let Escape through to the dialog.
  QTest::keyClick(item(control::kGainG), Qt::Key_Escape);
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_EQ(dialog().result(), platform::kIdCancel);
}

TEST_F(ConverterDlgTest, SystemMenuEndsWithTheAboutEntry) {
  platform::SystemMenu* menu = dialog().GetSystemMenu();
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> actions = menu->menu().actions();
  ASSERT_GE(actions.size(), 2);
  // The entry comes last with a separator before it, which is why at least two actions are
  // required above.
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.back()->text(), QString::fromUtf8("關於 Mirelva(&A)..."));
  // The action carries its command ID as data.
  EXPECT_EQ(actions.back()->data().toUInt(), kIdmAbout);

  ShowActive();
  std::vector<std::string> captions;
  // Set before the trigger, which does not return until the About box has closed. The one caption
  // in the list shows that the handler ran once.
  testing::OnNextModal([&](QWidget* modal) {
    captions.push_back(modal->windowTitle().toStdString());
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  actions.back()->trigger();
  EXPECT_EQ(captions, std::vector<std::string>{"關於 Mirelva"});
  EXPECT_TRUE(dialog().isVisible());
}

// In Windows the low four bits of a system command are reserved, so handlers mask them off: 0x001F
// & 0xFFF0 is 0x0010. The sixteen values here thus mean the same command.
TEST_F(ConverterDlgTest, SystemCommands0x10To0x1FOpenTheAboutBox) {
  ShowActive();
  dialog().SetItemText(control::kWidth, "640");
  dialog().CheckRadio(control::kCfa4);
  for (unsigned id = 0x0010; id <= 0x001F; ++id) {
    SCOPED_TRACE(id);
    bool sawAbout = false;
    testing::OnNextModal([&](QWidget* modal) {
      sawAbout = dynamic_cast<CAboutBox*>(modal) != nullptr;
      // Closes the box from inside its own modal loop; without this SendSysCommand would not
      // return.
      QTest::keyClick(modal, Qt::Key_Return);
    });
    dialog().SendSysCommand(id);
    EXPECT_TRUE(sawAbout);
    EXPECT_TRUE(dialog().isVisible());
  }
  // Opening the box sixteen times must leave the settings of the main dialog alone.
  EXPECT_EQ(dialog().ItemText(control::kWidth), "640");
  EXPECT_TRUE(dialog().IsItemChecked(control::kCfa4));
}

// The order matters: the dialog is minimised, restored and then closed, each step starting from
// the state left by the one before. Closing this way counts as a cancel.
TEST_F(ConverterDlgTest, OtherSystemCommandsGetTheDefaultHandling) {
  ShowActive();
  dialog().SendSysCommand(0x0020);  // nothing the default handling knows
  EXPECT_TRUE(dialog().isVisible());
  dialog().SendSysCommand(platform::kScMinimize);
  EXPECT_TRUE(dialog().IsIconic());
  dialog().SendSysCommand(platform::kScRestore);
  EXPECT_FALSE(dialog().IsIconic());
  dialog().SendSysCommand(platform::kScClose);
  EXPECT_FALSE(dialog().isVisible());
  EXPECT_EQ(dialog().result(), platform::kIdCancel);
}

TEST_F(ConverterDlgTest, MinimisedWindowDrawsTheIconCentred) {
  ShowActive();
  dialog().showMinimized();
  ASSERT_TRUE(dialog().IsIconic());
  QImage image(dialog().size(), QImage::Format_RGB32);
  // Starts from black, so that a window that paints nothing fails both the colour checks on the
  // icon and the one on the background.
  image.fill(Qt::black);
  // Leaves out DrawChildren, which render() would include by default, so that no control is drawn
  // over the icon.
  dialog().render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);

  const int size = platform::SystemIconSize();
  // Adding 1 before halving rounds up: with 269 spare pixels the icon starts at 135, with 268 at
  // 134. The painting code must round the same way.
  const int x = (dialog().width() - size + 1) / 2;
  const int y = (dialog().height() - size + 1) / 2;
  // The icon is a Bayer cell: red top left, blue bottom right.
  const QColor topLeft(image.pixel(x + size / 4, y + size / 4));
  // A quarter and three quarters of the size fall in the middle of the two opposite cells, at 8
  // and 24 for a 32-pixel icon, well away from their borders.
  const QColor bottomRight(image.pixel(x + 3 * size / 4, y + 3 * size / 4));
  EXPECT_GT(topLeft.red(), 180);
  EXPECT_LT(topLeft.blue(), 100);
  EXPECT_GT(bottomRight.blue(), 180);
  EXPECT_LT(bottomRight.red(), 100);
  // A point near the corner lies outside the icon and shows that the rest is filled with the
  // window colour.
  EXPECT_EQ(QColor(image.pixel(2, 2)), dialog().palette().color(QPalette::Window));
}

}  // namespace
}  // namespace mirelva
