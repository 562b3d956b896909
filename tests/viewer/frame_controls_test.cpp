#include "viewer/frame_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <random>

#include "core/raw_reader.h"
#include "tests/support/raw_encoder.h"
#include "view/temporal_statistics.h"
#include "viewer/image_view.h"
#include "viewer/settings_panel.h"
#include "viewer/viewer_arguments.h"
#include "viewer/viewer_window.h"

namespace mirelva::viewer {
namespace {

using testing::EncodeLayout;
using testing::TempDir;
using testing::WriteFile;

constexpr unsigned kWidth = 36, kHeight = 10, kFrames = 5, kGap = 5;

// A steady scene seen `frames` times, 12-bit MIPI-packed with a gap of noise
// between frames and half a frame at the end: each frame 40 DN brighter
// than the one before, with noise of its own, so that the difference of
// frames j and k is 40 (j - k) DN in the mean.
std::vector<std::uint8_t> Frames(unsigned frames, unsigned seed) {
  const RawLayout layout{.depth = 12, .packing = Packing::kMipi};
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 3);
  std::vector<std::uint8_t> file;
  for (unsigned k = 0; k < frames; ++k) {
    std::vector<std::uint16_t> samples(kWidth * kHeight);
    for (unsigned y = 0; y < kHeight; ++y)
      for (unsigned x = 0; x < kWidth; ++x)
        samples[y * kWidth + x] = static_cast<std::uint16_t>(std::clamp(
            std::round(300 + 60.0 * x + 90.0 * (y % 3) + 40.0 * k + noise(random)), 0.0, 4095.0));
    const std::vector<std::uint8_t> frame = EncodeLayout(samples, kWidth, kHeight, layout, true);
    file.insert(file.end(), frame.begin(), frame.end());
    if (k + 1 < frames || frames > 1)
      for (unsigned i = 0; i < kGap; ++i)
        file.push_back(static_cast<std::uint8_t>(random()));
    if (k + 1 == frames && frames > 1)
      file.insert(file.end(), frame.begin(), frame.begin() + frame.size() / 2);
  }
  return file;
}

RunOptions Options() {
  const ViewerArguments parsed = ParseViewerArguments(
      {"--width", std::to_string(kWidth), "--height", std::to_string(kHeight), "--depth", "12",
       "--packing", "mipi", "--frame-gap", std::to_string(kGap), "--cfa", "gbrg"});
  EXPECT_EQ(parsed.kind, ViewerArguments::Kind::kRun) << parsed.error;
  return parsed.options;
}

class FramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (dir / "frames.raw").string();
    other = (dir / "other.raw").string();
    WriteFile(path, Frames(kFrames, 1));
    WriteFile(other, Frames(1, 2));
    window.resize(1000, 700);
    window.show();
    window.Open({path, other}, Options());
    ASSERT_TRUE(window.hasCapture()) << window.message().toStdString();
  }

  // The plane of frame `frame` of `file` as the reader gives it alone.
  SamplePlane Plane(std::uint64_t frame, const std::string& file = {}) const {
    RawSettings settings = SettingsOf(Options());
    settings.path = file.empty() ? path : file;
    settings.frame = frame;
    Result<SamplePlane> plane = ReadSamplePlane(settings);
    EXPECT_TRUE(plane.ok()) << plane.error().message;
    return std::move(plane.value());
  }

  bool Shows(const SamplePlane& plane) const {
    const auto shown = window.capture()->plane();
    return std::equal(shown.data, shown.data + shown.width * shown.height, plane.samples.data());
  }

  FrameControls& frames() { return *window.frameControls(); }

  TempDir dir;
  std::string path, other;
  ViewerWindow window;
};

TEST_F(FramesTest, KeysAndTheJumpFieldStepThroughTheFramesReadInPlace) {
  EXPECT_EQ(frames().frameCount(), kFrames);
  EXPECT_TRUE(window.windowTitle().contains("frame 0 of 5")) << window.windowTitle().toStdString();
  // Half a frame at the end may as well be a layout read wrong.
  EXPECT_TRUE(window.warningText().endsWith("(try the Guess button)"))
      << window.warningText().toStdString();
  const std::uint16_t* plane = window.capture()->plane().data;
  const std::size_t decodes = window.decodeCount();

  struct Step {
    Qt::Key key;
    std::uint64_t frame;
  };
  // Past either end a step stays at it.
  for (const Step step : {Step{Qt::Key_Period, 1}, Step{Qt::Key_Period, 2}, Step{Qt::Key_End, 4},
                          Step{Qt::Key_Period, 4}, Step{Qt::Key_Comma, 3}, Step{Qt::Key_Home, 0},
                          Step{Qt::Key_Comma, 0}}) {
    QTest::keyClick(window.imageView(), step.key);
    ASSERT_EQ(frames().frame(), step.frame) << step.key;
    EXPECT_TRUE(Shows(Plane(step.frame))) << step.frame;
    EXPECT_EQ(window.settingsPanel()->Field("--frames")->text().toStdString(),
              std::to_string(step.frame));
    EXPECT_EQ(frames().frameField()->value(), static_cast<int>(step.frame));
  }
  frames().frameField()->setValue(3);
  EXPECT_EQ(frames().frame(), 3u);
  EXPECT_TRUE(Shows(Plane(3)));
  EXPECT_TRUE(window.windowTitle().contains("frame 3 of 5"));
  // Every frame went into the plane first read: no fresh memory a step.
  EXPECT_EQ(window.capture()->plane().data, plane);
  EXPECT_EQ(window.decodeCount(), decodes + 6);  // the steps that moved, and the jump

  // A wheel turned over the field while scrolling the controls passes it by.
  window.imageView()->setFocus();
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(frames().frameField(), &wheel);
  QApplication::sendEvent(frames().referenceFileBox(), &wheel);
  EXPECT_EQ(frames().frame(), 3u);
  EXPECT_EQ(frames().referenceFileBox()->currentIndex(), 0);

  // The panel's Frames field takes a frame too, and refuses one past the end.
  window.settingsPanel()->Field("--frames")->setText("2");
  EXPECT_EQ(frames().frame(), 2u);
  EXPECT_TRUE(Shows(Plane(2)));
  window.settingsPanel()->Field("--frames")->setText("5");
  EXPECT_FALSE(window.hasCapture());
  EXPECT_TRUE(window.message().contains("not in the file")) << window.message().toStdString();
  window.settingsPanel()->Field("--frames")->setText("1");
  ASSERT_TRUE(window.hasCapture());
  EXPECT_TRUE(Shows(Plane(1)));

  // A file of one frame shows no frame in the title.
  QTest::keyClick(window.imageView(), Qt::Key_Home);
  window.Step(1);
  EXPECT_EQ(frames().frameCount(), 1u);
  EXPECT_FALSE(window.windowTitle().contains("frame"));
}

TEST_F(FramesTest, TheDifferenceViewDrawsAndMeasuresTheFrameMinusItsReference) {
  window.ShowFrame(3);
  FrameControls::Difference difference;
  difference.on = true;
  difference.amplification = 8;
  frames().SetDifference(difference);
  const SamplePlane shown = Plane(3), reference = Plane(0);
  Frame expected;
  ASSERT_TRUE(RenderDifference(shown.View(), reference.View(), kWidth, kHeight,
                               DifferenceColours(8), window.imageView()->geometry(), expected)
                  .ok());
  EXPECT_EQ(window.frame().pixels, expected.pixels);
  // With no region drawn, the panel measures the whole image.
  const CfaOrder& gbrg = *FindCfaOrder(CfaPattern::kGbrg);
  Result<DifferenceStatistics> whole = MeasureDifference(
      shown.View(), reference.View(), kWidth, kHeight, gbrg, {0, 0, kWidth, kHeight}, 12);
  ASSERT_TRUE(whole.ok());
  EXPECT_TRUE(window.statisticsText().contains(
      QString::fromStdString(FormatDifferenceText("frame 3 minus frame 0", whole.value()))))
      << window.statisticsText().toStdString();
  for (const DifferenceChannel& c : whole.value().channels)
    EXPECT_NEAR(c.mean, 120, 2);

  // Stepping keeps the reference: frame 4 minus frame 0.
  QTest::keyClick(window.imageView(), Qt::Key_Period);
  EXPECT_TRUE(window.statisticsText().contains("frame 4 minus frame 0"));

  // A frame of another file of the list, chosen from its menu.
  QComboBox* files = frames().referenceFileBox();
  files->setCurrentIndex(files->findText("other.raw"));
  Result<DifferenceStatistics> others = MeasureDifference(
      Plane(4).View(), Plane(0, other).View(), kWidth, kHeight, gbrg, {0, 0, kWidth, kHeight}, 12);
  ASSERT_TRUE(others.ok());
  EXPECT_TRUE(window.statisticsText().contains(QString::fromStdString(
      FormatDifferenceText("frame 4 minus frame 0 of other.raw", others.value()))))
      << window.statisticsText().toStdString();

  // A reference frame the file does not hold is said, not drawn.
  frames().referenceFrameField()->setValue(3);
  EXPECT_TRUE(window.statisticsText().contains("not in the file"));

  // Off again, the view is the image's.
  frames().differenceBox()->setChecked(false);
  Frame plain;
  Renderer renderer;
  Result<Capture> capture = Capture::Open(
      [&] {
        RawSettings s = SettingsOf(Options());
        s.path = path;
        s.frame = 4;
        return s;
      }(),
      GammaTable());
  ASSERT_TRUE(capture.ok());
  ASSERT_TRUE(renderer.Render(capture.value(), {}, window.imageView()->geometry(), plain).ok());
  EXPECT_EQ(window.frame().pixels, plain.pixels);
}

TEST_F(FramesTest, ARegionGainsTheTemporalNoiseOfEveryFrame) {
  window.ShowFrame(2);
  const Region region{5, 1, 20, 7};
  window.MeasureRegion(region);
  RawSettings settings = SettingsOf(Options());
  settings.path = path;
  Result<TemporalStatistics> temporal = MeasureTemporal(
      settings, {0, kFrames}, GammaTable(), region, StatisticsUnits{.inputDepth = true}, nullptr);
  ASSERT_TRUE(temporal.ok()) << temporal.error().message;
  EXPECT_TRUE(window.statisticsText().contains(
      QString::fromStdString(FormatTemporalText("frames.raw", temporal.value()))))
      << window.statisticsText().toStdString();
  // The frames differ by 40 DN steps over five frames: a temporal deviation
  // near 40 * sqrt(2.5).
  for (const TemporalChannel& c : temporal.value().channels)
    EXPECT_NEAR(c.temporal, 40 * std::sqrt(2.5), 3) << c.name;
}

TEST_F(FramesTest, MasterDarkAndFlatAreFieldsOfThePanelAppliedToEveryFrame) {
  QLineEdit* dark = window.settingsPanel()->Field("--dark");
  ASSERT_NE(dark, nullptr);
  ASSERT_NE(window.settingsPanel()->Field("--flat"), nullptr);
  ASSERT_NE(window.settingsPanel()->Field("--frame-gap"), nullptr);
  // A raw capture of the same layout is a master.
  dark->setText(QString::fromStdString(other));
  ASSERT_TRUE(window.hasCapture()) << window.message().toStdString();
  RawSettings settings = SettingsOf(Options());
  settings.path = path;
  settings.darkPath = other;
  for (std::uint64_t frame : {0u, 3u}) {
    window.ShowFrame(frame);
    settings.frame = frame;
    Result<SamplePlane> corrected = ReadSamplePlane(settings);
    ASSERT_TRUE(corrected.ok());
    EXPECT_TRUE(Shows(corrected.value())) << frame;
    EXPECT_FALSE(Shows(Plane(frame))) << frame;
  }
  dark->clear();
  EXPECT_TRUE(Shows(Plane(3)));
}

}  // namespace
}  // namespace mirelva::viewer
