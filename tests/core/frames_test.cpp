/*
 * Checks the arithmetic for files that hold several frames, the parsing of a frame choice, and the
 * tag that marks a frame in a file name. ParseFrames judges the text alone, and ChooseFrames then
 * holds it against the number of whole frames to give a range with an exclusive end.
 */
#include "core/frames.h"

#include <gtest/gtest.h>

namespace mirelva {
namespace {

// Frames of 4 rows of 10 12-bit packed samples: 15 bytes a row, 60 a frame.
constexpr RawLayout kPacked12{.depth = 12, .packing = Packing::kPacked, .header = 8, .frameGap = 5};

TEST(Frames, WholeFramesAndWhatIsLeft) {
  struct Case {
    const char* name;
    std::uint64_t length;
    std::uint64_t frames;
    bool partial;
  };
  // Frame k starts at 8 + 65 k; the last frame needs no gap after it.
  const Case cases[] = {
      {"ShortOfOneFrame", 67, 0, false},
      {"OneFrame", 68, 1, false},
      {"OneFrameAndItsGap", 73, 1, false},
      {"LessThanARowMore", 73 + 14, 1, false},
      {"ARowOfTheNext", 73 + 15, 1, true},
      {"TwoFrames", 68 + 65, 2, false},
      {"ThreeFramesAndAPart", 68 + 2 * 65 + 5 + 30, 3, true},
  };
  // A warning needs at least one whole frame and then a full row of 15 bytes beyond the gap: 14
  // bytes more stay silent. With 67 bytes there is no whole frame, so no part is reported either.
  for (const Case& c : cases) {
    EXPECT_EQ(WholeFrames(kPacked12, 10, 4, c.length), c.frames) << c.name;
    EXPECT_EQ(PartialFrameWarning(kPacked12, 10, 4, c.length).has_value(), c.partial) << c.name;
  }
  // The third frame ends at 8 + 3 * 60 + 2 * 5 = 198 and the file at 233. The 35 bytes left
  // include the gap of 5.
  EXPECT_EQ(*PartialFrameWarning(kPacked12, 10, 4, 68 + 2 * 65 + 5 + 30),
            "file ends in part of a frame: it holds 3 whole frames of 60 bytes, then 35 bytes "
            "more, which are not read");
  // A later frame is reached by moving the header: frame 2 starts at byte 138.
  EXPECT_EQ(FrameLayout(kPacked12, 10, 4, 2).header, 8u + 2 * 65);
}

TEST(Frames, ChoicesAndTheirRefusals) {
  struct Case {
    const char* text;
    std::uint64_t count;
    std::uint64_t first, end;  // end 0: refused
    const char* error;
  };
  const Case cases[] = {
      {"0", 0, 0, 1, ""},  // a short file's frame 0
      {"all", 0, 0, 1, ""},
      {"all", 12, 0, 12, ""},
      {"3-5", 12, 3, 6, ""},
      {"11", 12, 11, 12, ""},
      {"12", 12, 0, 0, "--frames 12: the file holds 12 whole frames, 0-11"},
      {"0-1", 1, 0, 0, "--frames 0-1: the file holds 1 whole frame, frame 0"},
      {"1", 0, 0, 0, "--frames 1: the file holds no whole frame (only frame 0 is read from it)"},
  };
  for (const Case& c : cases) {
    Result<FrameChoice> chosen = ParseFrames(c.text);
    ASSERT_TRUE(chosen.ok()) << c.text;
    Result<FrameRange> range = ChooseFrames(chosen.value(), c.count);
    // Zero can mark a refusal because the end is exclusive: even frame 0 alone has end 1.
    if (c.end == 0) {
      ASSERT_FALSE(range.ok()) << c.text;
      EXPECT_EQ(range.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(range.ok()) << c.text << ": " << range.error().message;
    EXPECT_EQ(range.value().first, c.first) << c.text;
    EXPECT_EQ(range.value().end, c.end) << c.text;
  }
  // 4294967296 is 2^32, one more than 32 bits can hold.
  for (const char* bad : {"", "-1", "1-", "5-3", "all-2", "1,2", "4294967296", " 1"})
    EXPECT_FALSE(ParseFrames(bad).ok()) << bad;
}

TEST(Frames, TagsSortAndSitWhereTheStemEnds) {
  // The number is padded to the digits of the last index: 11 frames end at 10, so 7 becomes 07 and
  // names sort in frame order.
  EXPECT_EQ(FrameTag(7, 8), "_f7");
  EXPECT_EQ(FrameTag(7, 11), "_f07");
  EXPECT_EQ(FrameTag(10, 11), "_f10");
  EXPECT_EQ(FrameTag(3, 1000), "_f003");
  EXPECT_EQ(TaggedPath("dir.raw/scene.raw", "_f07"), "dir.raw/scene_f07.raw");
  // The tag goes before the last four characters of the name, whether or not a dot is there. A
  // shorter name, such as cap, gets it in front, after the directory.
  EXPECT_EQ(TaggedPath("scene.raw16", "_f1"), "scene.r_f1aw16");
  EXPECT_EQ(TaggedPath("d/cap", "_f1"), "d/_f1cap");
  // Four characters, "é" one of them, never half of it.
  EXPECT_EQ(TaggedPath("caf\xC3\xA9.bin", "_f1"), "caf\xC3\xA9_f1.bin");
  // Counting bytes would put the tag after the dot here, since this ending is four characters but
  // five bytes.
  EXPECT_EQ(TaggedPath("x.r\xC3\xA9w", "_f1"), "x_f1.r\xC3\xA9w");
  EXPECT_EQ(TaggedPath("scene.raw", ""), "scene.raw");
}

}  // namespace
}  // namespace mirelva
