#include "view/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "output/channels.h"
#include "output/demosaic.h"
#include "output/preview.h"
#include "tests/output/bmp_reading.h"
#include "tests/view/capture_fixture.h"
#include "view/parallel.h"

namespace mirelva {
namespace {

using testing::CaptureFixture;

std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xFF000000u | r << 16 | g << 8 | b;
}

Capture Open(const CaptureFixture& f) {
  Result<Capture> capture = Capture::Open(f.settings, f.curve);
  EXPECT_TRUE(capture.ok()) << capture.error().message;
  return std::move(capture.value());
}

// The viewport at 1:1 from the image's top-left corner, two pixels wider and
// higher than the image so the background shows.
ViewGeometry OneToOneAtOrigin(const Capture& capture) {
  return {capture.imageWidth() + 2, capture.imageHeight() + 2, 1, 0, 0};
}

TEST(Render, ColourAtOneToOneIsTheColourPreviewForEveryBayerOrder) {
  CaptureFixture f;
  for (const CfaOrder& order : kCfaOrders) {
    f.settings.cfa = order.code;
    ASSERT_TRUE(WriteColourPreview(f.settings.path, f.BatchCells()).ok());
    const testing::BmpImage bmp = testing::ParseBmp(testing::ReadFile(f.settings.path + ".bmp"));
    Capture capture = Open(f);
    ASSERT_EQ(bmp.width, capture.imageWidth());
    ASSERT_EQ(bmp.height, capture.imageHeight());
    Renderer renderer;
    Frame frame;
    ASSERT_TRUE(renderer.Render(capture, {}, OneToOneAtOrigin(capture), frame).ok());
    for (std::size_t y = 0; y < frame.height; ++y)
      for (std::size_t x = 0; x < frame.width; ++x) {
        const bool inside = x < bmp.width && y < bmp.height;
        const testing::Rgb p = inside ? bmp.At(x, y) : testing::Rgb{};
        ASSERT_EQ(frame.At(x, y), inside ? Rgb(p.r, p.g, p.b) : kBackground)
            << order.name << " at " << x << "," << y;
      }
  }
}

// Each photosite's processed value as the batch makes it, in its own channel.
std::uint16_t BatchValue(const CellImage& cells, const CfaOrder& order, std::size_t x,
                         std::size_t y) {
  return Sample(cells.View()(y / 2, x / 2), order.at[(y & 1) * 2 + (x & 1)]);
}

double Srgb(double t) {
  return t <= 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 1 / 2.4) - 0.055;
}

struct ModeCase {
  const char* name;
  bool stretch;
  bool gamma;
};

// Channel and mosaic views in every display mode against a plain
// computation from the batch's cells; the stretch points come from the sorted
// processed samples of the channels shown.
TEST(Render, ChannelAndMosaicViewsInEveryDisplayMode) {
  CaptureFixture f;
  const CellImage cells = f.BatchCells();
  const CfaOrder& order = *FindCfaOrder(f.settings.cfa);
  Capture capture = Open(f);
  const std::size_t width = capture.imageWidth();
  const std::size_t height = capture.imageHeight();
  struct ViewCase {
    ViewKind kind;
    int channel;  // -1: the mosaic
  };
  const ViewCase views[] = {{ViewKind::kChannelR, kR},
                            {ViewKind::kChannelGr, kGr},
                            {ViewKind::kChannelGb, kGb},
                            {ViewKind::kChannelB, kB},
                            {ViewKind::kMosaic, -1}};
  const ModeCase modes[] = {
      {"as stored", false, false},
      {"gamma", false, true},
      {"stretched", true, false},
      {"stretched gamma", true, true},
  };
  Renderer renderer;
  for (const ViewCase& v : views) {
    // Stretch points over the stored columns, as statistics count them.
    std::vector<std::uint16_t> shown;
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < f.settings.width; ++x)
        if (v.channel < 0 || order.at[(y & 1) * 2 + (x & 1)] == v.channel)
          shown.push_back(BatchValue(cells, order, x, y));
    std::sort(shown.begin(), shown.end());
    const auto point = [&](double fraction) {
      return shown[static_cast<std::size_t>(std::ceil(fraction * shown.size())) - 1];
    };
    const double low = point(0.001), high = point(0.999);
    for (const ModeCase& mode : modes) {
      const auto display = [&](std::uint16_t value) -> std::uint32_t {
        double t = value / 65535.0;
        std::uint32_t plain = value >> 8;
        if (mode.stretch) {
          t = std::clamp((value - low) / (high - low), 0.0, 1.0);
          plain = static_cast<std::uint32_t>(std::lround(255 * t));
        }
        return mode.gamma ? static_cast<std::uint32_t>(std::lround(255 * Srgb(t))) : plain;
      };
      Frame frame;
      ASSERT_TRUE(
          renderer
              .Render(capture, {v.kind, mode.stretch, mode.gamma}, OneToOneAtOrigin(capture), frame)
              .ok());
      for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
          std::uint32_t expected;
          if (v.channel >= 0) {
            const std::uint32_t d =
                display(Sample(cells.View()(y / 2, x / 2), static_cast<Channel>(v.channel)));
            expected = Rgb(d, d, d);
          } else {
            const Channel c = order.at[(y & 1) * 2 + (x & 1)];
            const std::uint32_t d = display(BatchValue(cells, order, x, y));
            expected = c == kR ? Rgb(d, 0, 0) : c == kB ? Rgb(0, 0, d) : Rgb(0, d, 0);
          }
          ASSERT_EQ(frame.At(x, y), expected)
              << mode.name << " view " << static_cast<int>(v.kind) << " at " << x << "," << y;
        }
    }
  }
}

// At 8x each photosite is an 8 x 8 block whose first column and row are grid
// lines, light on cell edges; the frame is the same split over one or two
// stripes.
TEST(Render, ZoomedViewDrawsPhotositesAsBlocksWithTheGrid) {
  CaptureFixture f(200, 60);
  Capture capture = Open(f);
  Renderer renderer;
  Frame plain, zoomed, split;
  const DisplayOptions mosaic{ViewKind::kMosaic};
  ASSERT_TRUE(renderer.Render(capture, mosaic, {200, 60, 1, 0, 0}, plain).ok());
  // Photosite (13, 9) at the viewport's top-left corner, 3 pixels cut off.
  const ViewGeometry view{300, 250, 8, 13 + 3.0 / 8, 9 + 3.0 / 8};
  SetStripeCount(1);
  ASSERT_TRUE(renderer.Render(capture, mosaic, view, zoomed).ok());
  SetStripeCount(2);
  ASSERT_TRUE(renderer.Render(capture, mosaic, view, split).ok());
  SetStripeCount(0);
  EXPECT_EQ(zoomed.pixels, split.pixels);
  for (std::size_t sy = 0; sy < view.height; ++sy)
    for (std::size_t sx = 0; sx < view.width; ++sx) {
      const std::size_t x = 13 + (sx + 3) / 8, y = 9 + (sy + 3) / 8;
      const bool edgeColumn = (sx + 3) % 8 == 0, edgeRow = (sy + 3) % 8 == 0;
      std::uint32_t expected = plain.At(x, y);
      if (edgeRow)
        expected = y % 2 == 0 ? 0xFFC0C0C0 : 0xFF000000 | (((expected & 0xFEFEFE) >> 1) + 0x282828);
      else if (edgeColumn)
        expected = x % 2 == 0 ? 0xFFC0C0C0 : 0xFF000000 | (((expected & 0xFEFEFE) >> 1) + 0x282828);
      ASSERT_EQ(zoomed.At(sx, sy), expected) << sx << "," << sy;
    }
  // Without the grid every pixel is its photosite's.
  ASSERT_TRUE(
      renderer.Render(capture, {ViewKind::kMosaic, false, false, false}, view, zoomed).ok());
  EXPECT_EQ(zoomed.At(0, 5), plain.At(13, 10));
  EXPECT_EQ(zoomed.At(5, 0), plain.At(14, 9));
}

// Fitted, each screen pixel shows the cell under its centre, the image
// centred with background on the long sides.
TEST(Render, FitShowsTheCellUnderEachPixelCentre) {
  CaptureFixture f(200, 60);
  Capture capture = Open(f);
  Renderer renderer;
  Frame plain, fitted;
  ASSERT_TRUE(renderer.Render(capture, {}, {224, 60, 1, 0, 0}, plain).ok());
  const ViewGeometry view = FitView(capture.imageWidth(), capture.imageHeight(), 100, 90);
  ASSERT_TRUE(renderer.Render(capture, {}, view, fitted).ok());
  for (std::size_t sy = 0; sy < 90; ++sy)
    for (std::size_t sx = 0; sx < 100; ++sx) {
      const ImagePoint p = ToImage(view, sx + 0.5, sy + 0.5);
      const bool inside = p.y >= 0 && p.y < 60;
      ASSERT_EQ(fitted.At(sx, sy),
                inside ? plain.At(static_cast<std::size_t>(p.x), static_cast<std::size_t>(p.y))
                       : kBackground)
          << sx << "," << sy;
    }
  EXPECT_EQ(fitted.At(50, 0), kBackground);
  EXPECT_NE(fitted.At(50, 45), kBackground);
}

// The demosaiced view at 1:1 shows the bilinear colour of the batch's cells,
// the top 8 bits of each sample, at the stored columns; the widening columns
// beyond them show the background. The same frame over one or two stripes.
TEST(Render, DemosaicedViewIsTheBilinearColourOfTheCells) {
  CaptureFixture f(70, 9);
  const CellImage cells = f.BatchCells();
  ColourRows colour(cells.View(), *FindCfaOrder(f.settings.cfa), 70, Demosaic::kBilinear);
  Capture capture = Open(f);
  Renderer renderer;
  Frame frame, split;
  const DisplayOptions demosaiced{ViewKind::kDemosaiced};
  SetStripeCount(1);
  ASSERT_TRUE(renderer.Render(capture, demosaiced, OneToOneAtOrigin(capture), frame).ok());
  SetStripeCount(2);
  ASSERT_TRUE(renderer.Render(capture, demosaiced, OneToOneAtOrigin(capture), split).ok());
  SetStripeCount(0);
  EXPECT_EQ(frame.pixels, split.pixels);
  ASSERT_EQ(capture.imageWidth(), 96u);
  for (std::size_t y = 0; y < frame.height; ++y) {
    const std::uint16_t* row = y < 8 ? colour.Row(y) : nullptr;
    for (std::size_t x = 0; x < frame.width; ++x) {
      const std::uint16_t* p = row && x < 70 ? row + 3 * x : nullptr;
      ASSERT_EQ(frame.At(x, y), p ? Rgb(p[0] >> 8, p[1] >> 8, p[2] >> 8) : kBackground)
          << x << "," << y;
    }
  }
}

// A change of gains or curve re-renders from the plane already read.
TEST(Render, ProcessingChangesFollowWithoutReadingTheFileAgain) {
  CaptureFixture f;
  Capture capture = Open(f);
  std::filesystem::remove(f.settings.path);
  f.settings.gainR = 1000;
  f.settings.cfa = CfaPattern::kBggr;
  ResetCurve(f.curve);
  ASSERT_TRUE(capture.Process(f.settings, f.curve).ok());
  testing::WriteFile(f.settings.path, testing::EncodeRaw(f.samples, 40, 7, 12, false));
  ASSERT_TRUE(WriteColourPreview(f.settings.path, f.BatchCells()).ok());
  const testing::BmpImage bmp = testing::ParseBmp(testing::ReadFile(f.settings.path + ".bmp"));
  Renderer renderer;
  Frame frame;
  ASSERT_TRUE(renderer.Render(capture, {}, {64, 6, 1, 0, 0}, frame).ok());
  for (std::size_t y = 0; y < 6; ++y)
    for (std::size_t x = 0; x < 64; ++x) {
      const testing::Rgb p = bmp.At(x, y);
      ASSERT_EQ(frame.At(x, y), Rgb(p.r, p.g, p.b)) << x << "," << y;
    }
}

}  // namespace
}  // namespace mirelva

namespace mirelva {
namespace {

// What the window shows as a message: a folder or a missing file fails with
// the reader's reason; a short file opens with a warning, its missing
// samples 0.
TEST(Capture, BadInputIsAnErrorOrAWarning) {
  testing::CaptureFixture f;
  RawSettings folder = f.settings;
  folder.path = f.dir.path().string();
  Result<Capture> opened = Capture::Open(folder, f.curve);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().message.find("directory"), std::string::npos) << opened.error().message;
  RawSettings missing = f.settings;
  missing.path = (f.dir / "none.raw").string();
  EXPECT_FALSE(Capture::Open(missing, f.curve).ok());

  RawSettings tall = f.settings;
  tall.height = 9;
  std::string warning;
  opened = Capture::Open(tall, f.curve, &warning);
  ASSERT_TRUE(opened.ok());
  EXPECT_NE(warning.find("short"), std::string::npos) << warning;
  EXPECT_EQ(opened.value().imageHeight(), 8u);
  EXPECT_EQ(opened.value().plane()(7, 3), 0);

  // A geometry no file of this size could be meant for is refused before
  // any memory is taken for it.
  RawSettings absurd = f.settings;
  absurd.width = 65504;
  absurd.height = 65535;
  opened = Capture::Open(absurd, f.curve);
  ASSERT_FALSE(opened.ok());
  EXPECT_NE(opened.error().message.find("65504 x 65535 photosites need 8187 MiB"),
            std::string::npos)
      << opened.error().message;
}

// The window shows why an image given as a capture is not shown.
TEST(Capture, AnImageIsRefusedWithItsKind) {
  testing::CaptureFixture f;
  RawSettings png = f.settings;
  png.path = std::string(MIRELVA_TEST_IMAGES) + "/photo.png";
  Result<Capture> opened = Capture::Open(png, f.curve);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message, "is a PNG image, not a raw capture");
  png.anyBytes = true;
  EXPECT_TRUE(Capture::Open(png, f.curve).ok());
}

}  // namespace
}  // namespace mirelva
