#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "tests/view/capture_fixture.h"
#include "view/capture.h"
#include "view/focus_map.h"
#include "view/parallel.h"
#include "view/value_counts.h"

namespace mirelva {
namespace {

// Sets the stripe count for one scope, and back to one per core after it.
class Stripes {
 public:
  explicit Stripes(unsigned count) { SetStripeCount(count); }
  ~Stripes() { SetStripeCount(0); }
};

// The ranges cover the loop once, in order of their stripe index; a loop
// shorter than the minimum per stripe is one call on the calling thread.
TEST(ForEachStripe, CoversTheLoopOnceAndSplitsOnlyLongLoops) {
  const Stripes two(2);
  std::vector<int> visits(1001);
  std::vector<unsigned> stripeOf(1001);
  ForEachStripe(1001, 100, [&](std::size_t begin, std::size_t end, unsigned stripe) {
    for (std::size_t i = begin; i < end; ++i) {
      ++visits[i];
      stripeOf[i] = stripe;
    }
  });
  EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 1001);
  EXPECT_EQ(stripeOf.front(), 0u);
  EXPECT_EQ(stripeOf.back(), 1u);
  EXPECT_TRUE(std::is_sorted(stripeOf.begin(), stripeOf.end()));

  int calls = 0;
  ForEachStripe(150, 100, [&](std::size_t begin, std::size_t end, unsigned stripe) {
    ++calls;
    EXPECT_EQ(begin, 0u);
    EXPECT_EQ(end, 150u);
    EXPECT_EQ(stripe, 0u);
  });
  EXPECT_EQ(calls, 1);
}

// Each striped loop of the viewer gives over two stripes what it gives over
// one: every stripe's part is merged, none twice. Under ThreadSanitizer this
// is also the run that shows a stripe writing where another reads.
TEST(ForEachStripe, ValueCountsAndFocusMapAreTheSameOverTwoStripes) {
  // 202 rows make two stripes of value counts, a 16 x 16 grid two of windows.
  testing::CaptureFixture f(300, 202);
  Result<Capture> capture = Capture::Open(f.settings, f.curve);
  ASSERT_TRUE(capture.ok());
  Result<const CellImage*> cells = capture.value().Cells();
  ASSERT_TRUE(cells.ok());
  const Array2DRef<const std::uint16_t> plane(f.samples.data(), 300, 202);
  const Region region{3, 1, 290, 200};

  ValueCounts counts[2];
  FocusMap maps[2];
  for (unsigned stripes : {1u, 2u}) {
    const Stripes scope(stripes);
    counts[stripes - 1] = CountByPosition(plane, region);
    maps[stripes - 1] = ComputeFocusMap(*cells.value(), 16, 0);
  }
  EXPECT_EQ(std::accumulate(counts[1].counts.begin(), counts[1].counts.end(), std::uint64_t{0}),
            290u * 200u);
  EXPECT_TRUE(counts[0].counts == counts[1].counts);
  EXPECT_EQ(maps[0].figures, maps[1].figures);
}

}  // namespace
}  // namespace mirelva
