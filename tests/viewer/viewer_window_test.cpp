#include "viewer/viewer_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "tests/support/added_option.h"
#include "tests/support/bayer_scene.h"
#include "tests/view/capture_fixture.h"
#include "view/readout.h"
#include "viewer/image_view.h"
#include "viewer/settings_panel.h"
#include "viewer/viewer_arguments.h"

namespace mirelva::viewer {
namespace {

using mirelva::testing::CaptureFixture;

// The fixture's settings as the command line spells them.
RunOptions OptionsOf(const CaptureFixture& f) {
  const ViewerArguments parsed = ParseViewerArguments(
      {"--width", "40", "--height", "7", "--depth", "12", "--cfa", "grbg", "--gains", "300,256,180",
       "--ob", "-16", "--curve", (f.dir / "curve.amp").string()});
  EXPECT_EQ(parsed.kind, ViewerArguments::Kind::kRun) << parsed.error;
  return parsed.options;
}

// The frame the image code renders for `settings` in `view`, from a capture
// of its own.
Frame Expected(const RawSettings& settings, const GammaTable& curve, const ViewGeometry& view,
               const DisplayOptions& display = {}) {
  Result<Capture> capture = Capture::Open(settings, curve);
  EXPECT_TRUE(capture.ok()) << capture.error().message;
  Frame frame;
  Renderer renderer;
  EXPECT_TRUE(renderer.Render(capture.value(), display, view, frame).ok());
  return frame;
}

class ViewerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(900, 600);
    window.show();
    window.Open({f.settings.path}, OptionsOf(f));
    ASSERT_TRUE(window.hasCapture()) << window.message().toStdString();
  }

  void Type(const std::string& option, const QString& text) {
    window.settingsPanel()->Field(option)->setText(text);
  }

  CaptureFixture f;
  ViewerWindow window;
};

TEST_F(ViewerWindowTest, EverySettingsChangeRendersAgainDecodingOnlyWhenItMust) {
  const ViewGeometry& view = window.imageView()->geometry();
  EXPECT_TRUE(window.imageView()->fitted());
  EXPECT_EQ(window.frame().pixels, Expected(f.settings, f.curve, view).pixels);
  EXPECT_EQ(window.decodeCount(), 1u);

  // Gains and Bayer order: processed again from the plane already read.
  std::size_t renders = window.renderCount();
  Type("--gains", "600,256,100");
  window.settingsPanel()->cfaBox()->setCurrentText("bggr");
  EXPECT_EQ(window.decodeCount(), 1u);
  EXPECT_EQ(window.renderCount(), renders + 2);
  f.settings.gainR = 600;
  f.settings.gainB = 100;
  f.settings.cfa = CfaPattern::kBggr;
  EXPECT_EQ(window.frame().pixels, Expected(f.settings, f.curve, view).pixels);

  // A value the command line refuses is shown at its field, and nothing is
  // rendered with it.
  renders = window.renderCount();
  const std::vector<std::uint32_t> before = window.frame().pixels;
  Type("--width", "40x");
  EXPECT_EQ(window.renderCount(), renders);
  EXPECT_EQ(window.frame().pixels, before);
  const auto* error = window.settingsPanel()->findChild<QLabel*>("settingsError");
  EXPECT_EQ(error->text().toStdString(), "--width: '40x' is not a whole number in 2..65504");
  EXPECT_EQ(window.settingsPanel()->Field("--width")->toolTip(), error->text());
  Type("--width", "40");
  EXPECT_EQ(error->text(), "");
  EXPECT_EQ(window.settingsPanel()->Field("--width")->styleSheet(), "");
  renders = window.renderCount();
  Type("--curve", (f.dir / "none.amp").c_str());
  EXPECT_EQ(error->text().left(8).toStdString(), "--curve:");
  EXPECT_EQ(window.renderCount(), renders);
  EXPECT_EQ(window.frame().pixels, before);
  Type("--curve", (f.dir / "curve.amp").c_str());

  // Depth: the file is read again.
  window.settingsPanel()->depthBox()->setCurrentText("8");
  EXPECT_EQ(window.decodeCount(), 2u);
  f.settings.layout.depth = 8;
  EXPECT_EQ(window.frame().pixels, Expected(f.settings, f.curve, view).pixels);
}

// The layout is read from the same file again on every change; the boxes
// that only 16-bit words use are offered only with them.
TEST_F(ViewerWindowTest, LayoutFieldsReadTheFileAgainAndOfferOnlyWhatGoesTogether) {
  SettingsPanel& panel = *window.settingsPanel();
  const ViewGeometry& view = window.imageView()->geometry();
  const auto* error = panel.findChild<QLabel*>("settingsError");
  EXPECT_FALSE(panel.msbBox()->isEnabled());
  EXPECT_FALSE(panel.endianBox()->isEnabled());

  panel.packingBox()->setCurrentText("word");
  ASSERT_TRUE(panel.msbBox()->isEnabled());
  ASSERT_TRUE(panel.endianBox()->isEnabled());
  panel.msbBox()->setChecked(true);
  panel.endianBox()->setCurrentText("big");
  EXPECT_EQ(error->text(), "");
  f.settings.layout = {
      .depth = 12, .packing = Packing::kWord, .msb = true, .endian = ByteOrder::kBig};
  EXPECT_EQ(window.frame().pixels, Expected(f.settings, f.curve, view).pixels);

  const std::size_t decodes = window.decodeCount();
  panel.packingBox()->setCurrentText("mipi");
  EXPECT_FALSE(panel.msbBox()->isChecked());
  EXPECT_EQ(panel.endianBox()->currentText(), "little");
  EXPECT_FALSE(panel.msbBox()->isEnabled());
  EXPECT_EQ(error->text(), "");
  EXPECT_EQ(window.decodeCount(), decodes + 1);
  f.settings.layout = {.depth = 12, .packing = Packing::kMipi};
  EXPECT_EQ(window.frame().pixels, Expected(f.settings, f.curve, view).pixels);

  Type("--header", "7");
  Type("--stride", "64");
  f.settings.layout.header = 7;
  f.settings.layout.stride = 64;
  EXPECT_EQ(window.frame().pixels, Expected(f.settings, f.curve, view).pixels);
  // A stride the row does not fit in is refused at its field.
  Type("--stride", "2");
  EXPECT_EQ(error->text().left(10), "--stride 2");
  EXPECT_EQ(panel.Field("--stride")->toolTip(), error->text());
  EXPECT_EQ(window.frame().pixels, Expected(f.settings, f.curve, view).pixels);
}

TEST_F(ViewerWindowTest, ViewsZoomAndTheDemosaicedImage) {
  QTest::keyClick(window.imageView(), Qt::Key_1);
  EXPECT_EQ(window.imageView()->geometry().zoom, 1);
  for (int step = 0; step < 4; ++step)
    QTest::keyClick(window.imageView(), Qt::Key_Plus);
  const ViewGeometry view = window.imageView()->geometry();
  EXPECT_EQ(view.zoom, 16);
  const DisplayOptions demosaiced{ViewKind::kDemosaiced, true, true};
  window.SetDisplay(demosaiced);
  EXPECT_EQ(window.frame().pixels, Expected(f.settings, f.curve, view, demosaiced).pixels);
  QTest::keyClick(window.imageView(), Qt::Key_0);
  EXPECT_TRUE(window.imageView()->fitted());
}

TEST_F(ViewerWindowTest, ReadoutAndRegionStatisticsAreTheImageCodesText) {
  const ViewGeometry& view = window.imageView()->geometry();
  const QPoint at(static_cast<int>(ToScreen(view, 21.5, 3.5).x),
                  static_cast<int>(ToScreen(view, 21.5, 3.5).y));
  QTest::mouseMove(window.imageView(), at);
  const ImagePoint p = ToImage(view, at.x(), at.y());
  const Capture& capture = *window.capture();
  const std::optional<Readout> readout = ReadoutAt(capture, p.x, p.y);
  ASSERT_TRUE(readout);
  EXPECT_EQ(readout->x, 21u);
  EXPECT_EQ(window.readoutText().toStdString(), FormatReadout(*readout));
  QApplication::clipboard()->clear();
  QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), window.readoutText());

  // Shift+drag from photosite (2, 1) to (9, 4).
  const auto screen = [&](double x, double y) {
    const ImagePoint s = ToScreen(view, x, y);
    return QPoint(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  QTest::mousePress(window.imageView(), Qt::LeftButton, Qt::ShiftModifier, screen(2.5, 1.5));
  QTest::mouseMove(window.imageView(), screen(9.5, 4.5));
  QTest::mouseRelease(window.imageView(), Qt::LeftButton, Qt::ShiftModifier, screen(9.5, 4.5));
  Result<RegionStatistics> stats = MeasureRegion(capture, {2, 1, 8, 4});
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(window.statisticsText().toStdString(),
            FormatStatisticsText(f.settings.path, stats.value()));
}

TEST_F(ViewerWindowTest, ExportWritesTheViewOfTheWholeImage) {
  const DisplayOptions mosaic{ViewKind::kMosaic, false, true};
  window.SetDisplay(mosaic);
  const Frame expected = Expected(f.settings, f.curve, {64, 6, 1, 0, 0}, mosaic);
  // Drawn a band of rows at a time, the bands meet without a seam.
  for (const std::size_t bandRows :
       {std::size_t{1}, std::size_t{4}, ViewerWindow::kExportBandRows}) {
    const std::string path = (f.dir / "view.png").string();
    ASSERT_TRUE(window.ExportPng(path, bandRows).ok());
    const QImage png(QString::fromStdString(path));
    ASSERT_EQ(png.width(), 64);
    ASSERT_EQ(png.height(), 6);
    for (int y = 0; y < png.height(); ++y)
      for (int x = 0; x < png.width(); ++x)
        ASSERT_EQ(png.pixel(x, y), expected.At(x, y)) << bandRows << ": " << x << "," << y;
  }
}

// What cannot be shown is said in the window; the window stays usable and
// shows the next file that can be.
TEST_F(ViewerWindowTest, BadInputIsAMessageInTheWindow) {
  const std::string pipe = (f.dir / "pipe.raw").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* says;
  };
  const Case cases[] = {
      {f.dir.path().string(), "is a directory"},
      {pipe, "is a pipe"},
      {(f.dir / "missing.raw").string(), "cannot open"},
  };
  std::vector<std::string> files;
  for (const Case& c : cases)
    files.push_back(c.path);
  files.push_back(f.settings.path);
  window.Open(files, OptionsOf(f));
  for (const Case& c : cases) {
    EXPECT_FALSE(window.hasCapture()) << c.path;
    EXPECT_NE(window.message().toStdString().find(c.says), std::string::npos)
        << window.message().toStdString();
    QTest::keyClick(&window, Qt::Key_PageDown);
  }
  EXPECT_TRUE(window.hasCapture());
  EXPECT_EQ(window.message(), "");
  EXPECT_EQ(window.warningText(), "");
  QTest::keyClick(&window, Qt::Key_PageUp);
  EXPECT_FALSE(window.hasCapture());

  // A file shorter than its settings need is shown, its missing samples 0,
  // with the warning beside the image for as long as it is shown.
  window.Open({f.settings.path}, OptionsOf(f));
  window.settingsPanel()->Field("--height")->setText("9");
  EXPECT_TRUE(window.hasCapture());
  EXPECT_EQ(window.warningText().left(14), "file is short:");
  window.settingsPanel()->Field("--gains")->setText("256,256,256");
  EXPECT_EQ(window.warningText().left(14), "file is short:");
  // A geometry no file of this size is meant for is refused.
  window.settingsPanel()->Field("--width")->setText("65504");
  window.settingsPanel()->Field("--height")->setText("65535");
  EXPECT_FALSE(window.hasCapture());
  EXPECT_NE(window.message().toStdString().find("check the width, height and depth"),
            std::string::npos)
      << window.message().toStdString();
}

// A file whose size does not fit its settings points to the window's own
// Guess button, not to the command line.
TEST_F(ViewerWindowTest, SizeWarningsNameTheGuessButton) {
  for (const char* height : {"9", "3"}) {
    window.settingsPanel()->Field("--height")->setText(height);
    ASSERT_TRUE(window.hasCapture()) << height;
    const std::string warning = window.warningText().toStdString();
    EXPECT_TRUE(warning.ends_with("(try the Guess button)")) << warning;
    EXPECT_EQ(warning.find("mirelva-cli"), std::string::npos) << warning;
  }
}

// Region statistics in the capture's own units, the unit in the text's head.
TEST_F(ViewerWindowTest, RegionStatisticsAreInDn) {
  const ViewGeometry& view = window.imageView()->geometry();
  const auto screen = [&](double x, double y) {
    const ImagePoint p = ToScreen(view, x, y);
    return QPoint(static_cast<int>(p.x), static_cast<int>(p.y));
  };
  QTest::mousePress(window.imageView(), Qt::LeftButton, Qt::ShiftModifier, screen(2.5, 1.5));
  QTest::mouseMove(window.imageView(), screen(9.5, 4.5));
  QTest::mouseRelease(window.imageView(), Qt::LeftButton, Qt::ShiftModifier, screen(9.5, 4.5));
  const std::string text = window.statisticsText().toStdString();
  EXPECT_NE(text.find("region 2,1,8,4  (DN at 12 bits)\n"), std::string::npos) << text;
  Result<RegionStatistics> measured = MeasureRegion(*window.capture(), {2, 1, 8, 4});
  ASSERT_TRUE(measured.ok());
  // Every maximum of 12-bit samples is below 4096.
  for (const ChannelStatistics& c : InUnits(measured.value()).channels)
    EXPECT_LT(c.max, 4096);
}

// A geometry far beyond what the file holds is the width's and the height's
// fault: both fields are marked with the message the view shows, as long as
// the geometry stays so.
TEST_F(ViewerWindowTest, AGeometryTheFileCannotFillMarksWidthAndHeight) {
  SettingsPanel& panel = *window.settingsPanel();
  const auto marked = [&](const char* option) {
    return !panel.Field(option)->styleSheet().isEmpty() &&
           panel.Field(option)->toolTip().toStdString().find("check the width, height and depth") !=
               std::string::npos;
  };
  Type("--width", "65504");
  Type("--height", "65535");
  ASSERT_FALSE(window.hasCapture());
  EXPECT_TRUE(marked("--width"));
  EXPECT_TRUE(marked("--height"));
  EXPECT_FALSE(marked("--gains"));
  // A change elsewhere leaves the geometry as wrong as it was.
  Type("--gains", "256,256,256");
  EXPECT_TRUE(marked("--width"));
  EXPECT_TRUE(marked("--height"));
  // A value the checks refuse takes the place of the marks ...
  Type("--height", "9x");
  EXPECT_FALSE(marked("--width"));
  EXPECT_NE(panel.Field("--height")->styleSheet(), "");
  // ... and a height that fits clears every mark: the file is shown, short.
  Type("--height", "9");
  EXPECT_TRUE(window.hasCapture());
  EXPECT_EQ(panel.Field("--width")->styleSheet(), "");
  EXPECT_EQ(panel.Field("--height")->styleSheet(), "");
  EXPECT_EQ(panel.findChild<QLabel*>("settingsError")->text(), "");
}

// The message under the fields has its room kept: nothing below moves when
// a short or a long message appears, nor when it goes.
TEST_F(ViewerWindowTest, AMessageUnderTheFieldsMovesNothingBelowThem) {
  const QWidget* controls = window.findChild<QScrollArea*>()->widget();
  const auto* view = window.findChild<QComboBox*>("view");
  const QPushButton* guess = nullptr;
  for (const QPushButton* button : window.findChildren<QPushButton*>())
    if (button->text() == "Guess") guess = button;
  ASSERT_NE(guess, nullptr);
  const auto where = [&] {
    QApplication::processEvents();
    return std::pair(guess->mapTo(controls, QPoint(0, 0)), view->mapTo(controls, QPoint(0, 0)));
  };
  const auto before = where();
  const auto* error = window.settingsPanel()->findChild<QLabel*>("settingsError");
  Type("--width", "40x");
  ASSERT_NE(error->text(), "");
  EXPECT_EQ(where(), before) << error->text().toStdString();
  Type("--width", "40");
  // A message longer than the room kept is cut short, all of it in the
  // tooltip.
  const std::string name(200, 'c');
  Type("--curve", (f.dir / (name + ".amp")).c_str());
  ASSERT_NE(error->text(), "");
  EXPECT_EQ(where(), before) << error->text().toStdString();
  EXPECT_TRUE(error->text().endsWith(QChar(0x2026))) << error->text().toStdString();
  EXPECT_TRUE(
      error->toolTip().endsWith(QString::fromStdString(name + ".amp: No such file or directory")))
      << error->toolTip().toStdString();
  Type("--curve", "");
  ASSERT_EQ(error->text(), "");
  EXPECT_EQ(where(), before);
}

// Tab and Shift+Tab from the image go round every control of the window and
// back: each one reached is in sight (the controls' scroll area follows the
// focus) and looks different while it has the focus; the scroll area itself
// is never a stop.
TEST_F(ViewerWindowTest, TabReachesOnlyControlsInSightThatShowTheFocus) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto* area = window.findChild<QScrollArea*>();
  ASSERT_LT(area->viewport()->height(), area->widget()->height()) << "nothing to scroll";
  for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
    window.imageView()->setFocus(Qt::OtherFocusReason);
    std::set<QWidget*> reached;
    for (int step = 0; step < 100; ++step) {
      QWidget* from = QApplication::focusWidget();
      ASSERT_NE(from, nullptr);
      const QImage focused = from->grab().toImage();
      QTest::keyClick(from, key);
      QWidget* to = QApplication::focusWidget();
      ASSERT_NE(to, nullptr);
      const std::string name =
          to->metaObject()->className() + (" " + to->objectName().toStdString());
      EXPECT_NE(to, area);
      EXPECT_NE(from->grab().toImage(), focused)
          << "no focus shown on " << from->metaObject()->className();
      if (area->widget()->isAncestorOf(to)) {
        const QRect at(to->mapTo(area->viewport(), QPoint(0, 0)), to->size());
        EXPECT_TRUE(area->viewport()->rect().contains(at)) << name << " out of sight";
      }
      if (to == window.imageView()) break;
      reached.insert(to);
    }
    EXPECT_EQ(QApplication::focusWidget(), window.imageView());
    EXPECT_GT(reached.size(), 15u);
  }
}

// The help gives the command line's ranges: a width of at least 2.
TEST(ViewerHelp, GivesTheCommandLinesRanges) {
  const std::string help = ViewerHelp();
  EXPECT_NE(help.find("2..65504"), std::string::npos) << help;
  EXPECT_EQ(help.find("0..65504"), std::string::npos) << help;
}

// The detective's first offer for a 12-bit row-aligned GBRG capture opened
// with the wrong settings decodes it with the layout it was written in.
TEST(ViewerGuess, ChoosingTheFirstCandidateAppliesItsLayout) {
  mirelva::testing::TempDir dir;
  const std::string path = (dir / "scene.raw").string();
  mirelva::testing::WriteFile(
      path,
      mirelva::testing::EncodeRaw(mirelva::testing::BayerScene(512, 384, 12, CfaPattern::kGbrg, 7),
                                  512, 384, 12, false));
  ViewerWindow window;
  window.resize(900, 600);
  window.Open({path}, ParseViewerArguments({}).options);
  Result<std::vector<ViewerWindow::GuessChoice>> choices = window.GuessChoices();
  ASSERT_TRUE(choices.ok()) << choices.error().message;
  ASSERT_FALSE(choices.value().empty());
  const ViewerWindow::GuessChoice& first = choices.value().front();
  EXPECT_NE(first.label.find("--width 512 --height 384 --depth 12"), std::string::npos)
      << first.label;
  ASSERT_TRUE(first.options);
  window.ApplyGuess(*first.options);
  ASSERT_TRUE(window.hasCapture()) << window.message().toStdString();
  EXPECT_EQ(window.capture()->storedWidth(), 512u);
  EXPECT_EQ(window.capture()->depthBits(), 12u);
  // The Bayer order is the candidate's: telling red from blue in a scene is
  // the detective's own test's business.
  EXPECT_EQ(window.capture()->order().code, first.options->cfa);
  EXPECT_EQ(window.settingsPanel()->Field("--width")->text(), "512");
  EXPECT_NE(
      first.label.find("--cfa " + window.settingsPanel()->cfaBox()->currentText().toStdString()),
      std::string::npos)
      << first.label;
}

// The focus map's threshold takes "auto" in its field as --threshold does.
TEST(SettingsPanelTable, TheThresholdFieldTakesAuto) {
  SettingsPanel panel(nullptr, OptionTable());
  panel.SetOptions(RunOptions{});
  QLineEdit* field = panel.Field("--threshold");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "0");
  std::optional<RunOptions> accepted;
  QObject::connect(&panel, &SettingsPanel::changed,
                   [&](const RunOptions& changed) { accepted = changed; });
  field->setText("auto");
  ASSERT_TRUE(accepted);
  EXPECT_TRUE(accepted->autoThreshold);
  field->setText("Auto");
  EXPECT_EQ(panel.findChild<QLabel*>("settingsError")->text(),
            "--threshold: 'Auto' is not a whole number in 0..4294967295 or auto");
  RunOptions automatic;
  automatic.autoThreshold = true;
  panel.SetOptions(automatic);
  EXPECT_EQ(field->text(), "auto");
}

// A row added to the options table gets a field of its own, which shows the
// settings' value and is marked when the checks refuse its text.
TEST(SettingsPanelTable, AnAddedRowHasAFieldFoundByItsKey) {
  const std::vector<OptionRow> rows = mirelva::testing::TableWithFrameGap();
  SettingsPanel panel(nullptr, rows);
  QLineEdit* field = panel.Field("--frame-gap");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(panel.FieldOf("frame-gap"), field);
  RunOptions options;
  options.top = 12;
  panel.SetOptions(options);
  EXPECT_EQ(field->text(), "12");

  std::optional<RunOptions> accepted;
  QObject::connect(&panel, &SettingsPanel::changed,
                   [&](const RunOptions& changed) { accepted = changed; });
  field->setText("40");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->top, 40u);
  field->setText("5000");
  const auto* error = panel.findChild<QLabel*>("settingsError");
  EXPECT_EQ(error->text(), "--frame-gap: '5000' is not a whole number in 0..4096");
  EXPECT_EQ(field->toolTip(), error->text());
  EXPECT_NE(field->styleSheet(), "");
}

}  // namespace
}  // namespace mirelva::viewer
