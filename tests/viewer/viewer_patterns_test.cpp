// The viewer on colour filter patterns and with the detective's help: the
// pattern box's named and typed patterns, an RGB-IR capture's readout and
// region table, the layout fields ticked as known that Guess is given, and
// the levels a chosen layout brings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <set>

#include "tests/support/bayer_scene.h"
#include "tests/view/capture_fixture.h"
#include "view/readout.h"
#include "view/region_report.h"
#include "viewer/image_view.h"
#include "viewer/settings_panel.h"
#include "viewer/viewer_arguments.h"
#include "viewer/viewer_window.h"

namespace mirelva::viewer {
namespace {

using mirelva::testing::CaptureFixture;
using mirelva::testing::EncodeRaw;
using mirelva::testing::TempDir;
using mirelva::testing::WriteFile;

constexpr char kRgbIr[] = "BGRG/GIGI/RGBG/GIGI";

RunOptions Parsed(std::vector<std::string> arguments) {
  const ViewerArguments parsed = ParseViewerArguments(std::move(arguments));
  EXPECT_EQ(parsed.kind, ViewerArguments::Kind::kRun) << parsed.error;
  return parsed.options;
}

TEST(ViewerPatterns, TheColourFilterBoxOffersEveryNamedPatternAndTakesATypedOne) {
  SettingsPanel panel(nullptr, OptionTable());
  panel.SetOptions(RunOptions{});
  QComboBox* box = panel.cfaBox();
  ASSERT_NE(box, nullptr);
  QStringList offered;
  for (int i = 0; i < box->count(); ++i)
    offered << box->itemText(i);
  EXPECT_EQ(offered.join('|').toStdString(),
            "rggb|grbg|gbrg|bggr|mono|quad-rggb|quad-grbg|quad-gbrg|quad-bggr");
  ASSERT_TRUE(box->isEditable());

  std::optional<RunOptions> accepted;
  QObject::connect(&panel, &SettingsPanel::changed,
                   [&](const RunOptions& changed) { accepted = changed; });
  const auto* error = panel.findChild<QLabel*>("settingsError");
  // Case and spaces do not matter in a typed pattern.
  box->setCurrentText("bgrg / gigi / rgbg / gigi");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->cfa, CfaPattern::kTile);
  EXPECT_EQ(accepted->tile, ParsePattern(kRgbIr).value());
  EXPECT_EQ(error->text(), "");

  // A row short: refused at the field with the parse error, nothing handed out.
  accepted.reset();
  box->setCurrentText("BGRG/GIGI/RGB");
  EXPECT_FALSE(accepted);
  const std::string expected = "--cfa: " + ParsePattern("BGRG/GIGI/RGB").error().message;
  EXPECT_EQ(error->text().toStdString(), expected);
  EXPECT_EQ(box->lineEdit()->toolTip().toStdString(), expected);
  EXPECT_FALSE(box->lineEdit()->styleSheet().isEmpty());

  box->setCurrentText("quad-gbrg");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->tile, ParsePattern("GGBB/GGBB/RRGG/RRGG").value());
  EXPECT_TRUE(box->lineEdit()->styleSheet().isEmpty());

  // Settings with a typed pattern show it in the box.
  panel.SetOptions(Parsed({"--cfa", "RGIB"}));
  EXPECT_EQ(box->currentText(), "RG/IB");
}

TEST(ViewerPatterns, AnRgbIrCaptureShowsItsMosaicReadoutAndPositionTable) {
  CaptureFixture f;
  ViewerWindow window;
  window.resize(900, 600);
  window.show();
  window.Open({f.settings.path},
              Parsed({"--width", "40", "--height", "7", "--depth", "12", "--cfa", kRgbIr}));
  ASSERT_TRUE(window.hasCapture()) << window.message().toStdString();
  // Only the mosaic shows a pattern without 2x2 cells.
  EXPECT_EQ(window.findChild<QComboBox*>("view")->currentText(), "Raw mosaic");
  EXPECT_TRUE(window.message().isEmpty());
  EXPECT_FALSE(window.frame().pixels.empty());

  window.ShowReadoutAt(5.5, 3.5);
  const std::string stored = std::to_string(f.Stored(5, 3));
  const std::string start = "x 5  y 3  I at 3,1 of 4x4  sample " + stored + " (12 bits)";
  EXPECT_EQ(window.readoutText().toStdString().substr(0, start.size()), start);

  window.MeasureRegion({0, 0, 16, 6});
  Result<RegionReport> report = ReportRegion(*window.capture(), {0, 0, 16, 6}, f.settings.path);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(window.statisticsText().toStdString(), report.value().text);
  EXPECT_NE(report.value().text.find("\n3,1 I "), std::string::npos) << report.value().text;

  // Back to a Bayer order, the other views come back.
  window.settingsPanel()->cfaBox()->setCurrentText("grbg");
  window.findChild<QComboBox*>("view")->setCurrentIndex(0);
  EXPECT_TRUE(window.message().isEmpty());
  EXPECT_TRUE(window.capture()->isBayer());
}

class ViewerGuessFacts : public ::testing::Test {
 protected:
  // A 12-bit GBRG scene of 512 x 384, its highlights clipped at 4000.
  void SetUp() override {
    std::vector<std::uint16_t> samples = mirelva::testing::BayerScene(512, 384, 12, kCfa, 7);
    for (std::uint16_t& s : samples)
      s = static_cast<std::uint16_t>(std::min(4000.0, std::round(s * 1.8)));
    WriteFile(path, EncodeRaw(samples, 512, 384, 12, false));
    window.resize(900, 600);
    window.Open({path}, Parsed({}));
  }

  void Know(const std::string& option, const QString& text) {
    window.settingsPanel()->Field("--" + option)->setText(text);
    window.settingsPanel()->KnownBox(option)->setChecked(true);
  }

  static constexpr CfaPattern kCfa = CfaPattern::kGbrg;
  TempDir dir;
  std::string path = (dir / "scene.raw").string();
  ViewerWindow window;
};

TEST_F(ViewerGuessFacts, GuessTakesTheTickedFieldsAsFacts) {
  Result<std::vector<GuessChoice>> free = window.GuessChoices();
  ASSERT_TRUE(free.ok()) << free.error().message;
  ASSERT_FALSE(free.value().empty());
  EXPECT_NE(free.value().front().label.find("--width 512 --height 384"), std::string::npos)
      << free.value().front().label;

  // Without facts, the detective offers the orders it cannot tell apart.
  const auto orders = [](const std::vector<GuessChoice>& choices) {
    std::set<CfaPattern> found;
    for (const GuessChoice& choice : choices)
      if (choice.options) found.insert(choice.options->cfa);
    return found;
  };
  ASSERT_GT(orders(free.value()).size(), 1u);

  // An order chosen but not ticked is no fact; ticked, only candidates of
  // that order are ranked.
  window.settingsPanel()->cfaBox()->setCurrentText("grbg");
  Result<std::vector<GuessChoice>> untold = window.GuessChoices();
  ASSERT_TRUE(untold.ok());
  EXPECT_EQ(orders(untold.value()), orders(free.value()));
  window.settingsPanel()->KnownBox("cfa")->setChecked(true);
  Result<std::vector<GuessChoice>> told = window.GuessChoices();
  ASSERT_TRUE(told.ok()) << told.error().message;
  EXPECT_EQ(orders(told.value()), std::set<CfaPattern>{CfaPattern::kGrbg});

  // A pattern the detective does not name stays as the user gave it.
  window.settingsPanel()->cfaBox()->setCurrentText("quad-gbrg");
  Result<std::vector<GuessChoice>> kept = window.GuessChoices();
  ASSERT_TRUE(kept.ok()) << kept.error().message;
  ASSERT_FALSE(kept.value().empty());
  // The orders the detective tells apart are one choice here.
  EXPECT_EQ(kept.value().size(), 1u);
  for (const GuessChoice& choice : kept.value()) {
    EXPECT_NE(choice.label.find("--cfa quad-gbrg"), std::string::npos) << choice.label;
    ASSERT_TRUE(choice.options);
    EXPECT_EQ(choice.options->tile, ParsePattern("quad-gbrg").value());
  }
  window.settingsPanel()->KnownBox("cfa")->setChecked(false);

  // A width the rows found disagree with is refused.
  Know("width", "256");
  Result<std::vector<GuessChoice>> wrong = window.GuessChoices();
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message.rfind("the rows found do not agree with the options given", 0),
            0u)
      << wrong.error().message;

  // A fact the file contradicts is the detective's error, naming it.
  Know("width", "512");
  Know("height", "5000");
  Result<std::vector<GuessChoice>> refused = window.GuessChoices();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message.rfind("--height 5000: ", 0), 0u) << refused.error().message;

  // Settings given as known tick their fields.
  window.Open({path}, Parsed({"--width", "512", "--depth", "12"}));
  EXPECT_TRUE(window.settingsPanel()->KnownBox("width")->isChecked());
  EXPECT_TRUE(window.settingsPanel()->KnownBox("depth")->isChecked());
  EXPECT_FALSE(window.settingsPanel()->KnownBox("height")->isChecked());
  EXPECT_EQ(window.settingsPanel()->KnownBox("gains"), nullptr);
}

TEST_F(ViewerGuessFacts, TheChosenLevelsSetTheOffsetTheClipAndTheStretch) {
  window.settingsPanel()->depthBox()->setCurrentText("12");
  window.settingsPanel()->KnownBox("depth")->setChecked(true);
  Result<std::vector<GuessChoice>> choices = window.GuessChoices();
  ASSERT_TRUE(choices.ok()) << choices.error().message;
  const GuessChoice& first = choices.value().front();
  ASSERT_TRUE(first.options);
  ASSERT_EQ(first.levels.white, 4000u) << first.label;
  EXPECT_NE(first.label.find("--white 4000"), std::string::npos) << first.label;
  const std::uint32_t black = first.levels.black.value_or(0);
  EXPECT_EQ(first.options->ob, -static_cast<int>(black << 4));

  window.ApplyGuess(*first.options, first.levels);
  ASSERT_TRUE(window.hasCapture());
  EXPECT_EQ(window.settingsPanel()->Field("--ob")->text().toStdString(),
            std::to_string(first.options->ob));
  // The stretch runs from the black level, now 0, to the white level.
  const auto levels = window.capture()->DisplayLevels();
  ASSERT_TRUE(levels);
  EXPECT_EQ((*levels)[0], 0);
  EXPECT_EQ((*levels)[1], (4000 - black) << 4);
  const auto boxes = window.findChildren<QCheckBox*>();
  const auto stretch = std::find_if(boxes.begin(), boxes.end(), [](const QCheckBox* box) {
    return box->text().startsWith("Stretch");
  });
  ASSERT_NE(stretch, boxes.end());
  EXPECT_TRUE((*stretch)->isChecked());
  // Samples at the white level count as clipped.
  window.MeasureRegion({0, 0, 512, 384});
  EXPECT_NE(window.statisticsText().toStdString().find("(raw >= 4000)"), std::string::npos)
      << window.statisticsText().toStdString();
  // Each photosite of the mosaic shows its place between the levels.
  DisplayOptions mosaic;
  mosaic.view = ViewKind::kMosaic;
  mosaic.stretch = true;
  window.SetDisplay(mosaic);
  const ViewGeometry& view = window.imageView()->geometry();
  const Frame& frame = window.frame();
  const double high = (*levels)[1];
  for (std::size_t sy = 0; sy < frame.height; sy += 7)
    for (std::size_t sx = 0; sx < frame.width; sx += 5) {
      const double x = std::floor(view.left + (static_cast<double>(sx) + 0.5) / view.zoom);
      const double y = std::floor(view.top + (static_cast<double>(sy) + 0.5) / view.zoom);
      if (x < 0 || y < 0 || x >= 512 || y >= 384) continue;
      const std::uint16_t p =
          window.capture()->ProcessedAt(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
      const std::uint32_t pixel = frame.At(sx, sy);
      const std::uint32_t shown =
          std::max({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF});
      ASSERT_EQ(shown, std::lround(255 * std::min(1.0, p / high))) << x << "," << y;
    }

  // A choice without levels takes them away again.
  window.ApplyGuess(*first.options, {});
  EXPECT_FALSE(window.capture()->DisplayLevels());
}

}  // namespace
}  // namespace mirelva::viewer
