// Files that hold several frames one after another.
//
// A file holds `header` bytes, then frames: each is the layout's rows
// (`height` rows at the row pitch) followed by `layout.frameGap` bytes before
// the next frame. The frames of a file are the whole ones it holds. Frame 0
// is always there to read: a file too short for even one frame is read as it
// is, its missing bytes as 0, with the short file's warning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/layout.h"
#include "core/result.h"

namespace mirelva {

// The largest gap between frames, in bytes.
inline constexpr std::int64_t kMaxFrameGap = std::int64_t{1} << 40;

// The largest frame number a choice may name.
inline constexpr std::uint64_t kMaxFrameNumber = 0xFFFFFFFFu;

// Which frames of each file a command reads: `first` to `last`, both
// included, or every whole frame the file holds.
struct FrameChoice {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  bool all = false;

  bool operator==(const FrameChoice&) const = default;
  // Frame 0 alone: what every command reads unless told otherwise.
  bool firstOnly() const { return !all && first == 0 && last == 0; }
};

// "K" (from 0), "A-B" (A <= B) or "all"; otherwise why the text is none of
// them, in words that follow "--frames: ".
Result<FrameChoice> ParseFrames(std::string_view text);

// The text ParseFrames reads back as `chosen`: "3", "2-5" or "all".
std::string FramesText(const FrameChoice& chosen);

// Bytes of one frame's rows, the gap after them not included.
std::uint64_t FrameBytes(const RawLayout& layout, std::uint32_t width, std::uint32_t height);

// Bytes from one frame's start to the next one's.
std::uint64_t FramePitch(const RawLayout& layout, std::uint32_t width, std::uint32_t height);

// The whole frames a file of `length` bytes holds.
std::uint64_t WholeFrames(const RawLayout& layout, std::uint32_t width, std::uint32_t height,
                          std::uint64_t length);

// The layout of frame `frame` alone: its rows as if they were the file's
// only ones, behind a header that ends where the frame starts.
RawLayout FrameLayout(const RawLayout& layout, std::uint32_t width, std::uint32_t height,
                      std::uint64_t frame);

// The frames [first, end) of `chosen` in a file of `count` whole frames, or
// why some of them are not in it.
struct FrameRange {
  std::uint64_t first = 0;
  std::uint64_t end = 1;
};
Result<FrameRange> ChooseFrames(const FrameChoice& chosen, std::uint64_t count);

// What the outputs of frame `frame` of `count` add to their names: "_f07",
// the number zero-padded to the width of the count's largest so that names
// sort in frame order.
std::string FrameTag(std::uint64_t frame, std::uint64_t count);

// `path` with `tag` where a re-encoded file's name ends its stem: before the
// last four characters of the file name (its ".raw"), or after a shorter
// name. Every output named from the result keeps the tag.
std::string TaggedPath(const std::string& path, std::string_view tag);

// Where the stem of `path`'s file name ends once its last four characters
// are dropped, counted as UTF-8 characters so that none is cut in half; a
// byte that continues no character counts as one of its own once three such
// bytes have gone by. A name of four characters or fewer has no stem.
std::size_t StemEnd(const std::string& path);

// The warning of a file that ends in part of a frame, or none.
std::optional<std::string> PartialFrameWarning(const RawLayout& layout, std::uint32_t width,
                                               std::uint32_t height, std::uint64_t length);

}  // namespace mirelva
