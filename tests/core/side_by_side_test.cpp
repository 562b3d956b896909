#include "core/side_by_side.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace mirelva {
namespace {

// Every part runs once, part 0 on the calling thread; all have ended when
// the call returns, so what they wrote can be read without waiting.
TEST(RunSideBySide, RunsEveryPartOnceAndTheFirstOnTheCaller) {
  for (std::size_t count : {0u, 1u, 4u}) {
    std::vector<int> runs(count);
    std::vector<std::thread::id> threads(count);
    RunSideBySide(count, [&](std::size_t part) {
      ++runs[part];
      threads[part] = std::this_thread::get_id();
    });
    EXPECT_EQ(runs, std::vector<int>(count, 1)) << count;
    if (count > 0) {
      EXPECT_EQ(threads[0], std::this_thread::get_id());
    }
  }
}

}  // namespace
}  // namespace mirelva
