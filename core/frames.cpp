/*
 * Turns the text of a frame choice into numbers, and works out from a layout, a size and a file
 * length where each frame starts and how many whole ones there are. The sizes build on each other:
 * FrameBytes feeds FramePitch, and both feed WholeFrames, whose count ChooseFrames needs to check
 * a choice and FrameTag to pad a number. The functions share no state and open no file, so the
 * caller supplies the length. The rest place a tag in a file name and word the warning about
 * leftover bytes.
 */
#include "core/frames.h"

#include <algorithm>
#include <limits>

#include "core/number_text.h"

namespace mirelva {
namespace {

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

std::optional<std::uint64_t> FrameNumber(std::string_view text) {
  const std::optional<std::int64_t> number = ParseWhole(text);
  // The sign is tested before the cast, since a negative number made unsigned would become a huge
  // one.
  if (!number || *number < 0 || static_cast<std::uint64_t>(*number) > kMaxFrameNumber)
    return std::nullopt;
  return static_cast<std::uint64_t>(*number);
}

}  // namespace

Result<FrameChoice> ParseFrames(std::string_view text) {
  if (text == "all") return FrameChoice{.all = true};
  const std::string accepted = " is not a frame K, frames A-B or all (frames count from 0, up to " +
                               std::to_string(kMaxFrameNumber) + ")";
  // The first dash splits the text, so "2-5-7" leaves "5-7" to be read as the last number.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    const std::optional<std::uint64_t> frame = FrameNumber(text);
    if (!frame) return Error{Quoted(text) + accepted};
    return FrameChoice{.first = *frame, .last = *frame};
  }
  const std::optional<std::uint64_t> first = FrameNumber(text.substr(0, dash));
  const std::optional<std::uint64_t> last = FrameNumber(text.substr(dash + 1));
  if (!first || !last) return Error{Quoted(text) + accepted};
  if (*first > *last)
    return Error{Quoted(text) + " counts down: the first frame comes first, as in " +
                 std::to_string(*last) + "-" + std::to_string(*first)};
  return FrameChoice{.first = *first, .last = *last};
}

std::string FramesText(const FrameChoice& chosen) {
  // Tested first, because a choice of all leaves both numbers at 0 and would otherwise print as
  // "0".
  if (chosen.all) return "all";
  if (chosen.first == chosen.last) return std::to_string(chosen.first);
  return std::to_string(chosen.first) + "-" + std::to_string(chosen.last);
}

std::uint64_t FrameBytes(const RawLayout& layout, std::uint32_t width, std::uint32_t height) {
  return ExpectedBytes(layout, width, height) - layout.header;
}

std::uint64_t FramePitch(const RawLayout& layout, std::uint32_t width, std::uint32_t height) {
  return FrameBytes(layout, width, height) + layout.frameGap;
}

std::uint64_t WholeFrames(const RawLayout& layout, std::uint32_t width, std::uint32_t height,
                          std::uint64_t length) {
  const std::uint64_t bytes = FrameBytes(layout, width, height);
  // The header is compared first so that the unsigned subtraction cannot wrap.
  if (length < layout.header || length - layout.header < bytes) return 0;
  // A frame of no bytes (no rows) is one frame, not a file's worth of them.
  if (bytes == 0) return 1;
  // The last frame needs no gap after it, so one frame is set aside before dividing. With a header
  // of 16, frames of 100 and a gap of 20, 236 bytes give 120 / 120 + 1 = 2 frames, and 235 bytes
  // give 1.
  return (length - layout.header - bytes) / FramePitch(layout, width, height) + 1;
}

RawLayout FrameLayout(const RawLayout& layout, std::uint32_t width, std::uint32_t height,
                      std::uint64_t frame) {
  RawLayout framed = layout;
  std::uint64_t offset = 0;
  // A frame that far out lies past any file's end; it reads as missing bytes.
  if (__builtin_mul_overflow(frame, FramePitch(layout, width, height), &offset) ||
      __builtin_add_overflow(offset, layout.header, &framed.header))
    framed.header = std::numeric_limits<std::uint64_t>::max() / 2;
  return framed;
}

Result<FrameRange> ChooseFrames(const FrameChoice& chosen, std::uint64_t count) {
  if (chosen.all) return FrameRange{0, count > 0 ? count : 1};
  // Frame 0 is read from a file too short for it, like any short file.
  const std::uint64_t held = count > 0 ? count : 1;
  // Testing the last frame is enough, as ParseFrames refuses a range that counts down.
  if (chosen.last >= held) {
    const std::string holds =
        count == 0   ? "no whole frame (only frame 0 is read from it)"
        : count == 1 ? "1 whole frame, frame 0"
                     : std::to_string(count) + " whole frames, 0-" + std::to_string(count - 1);
    return Error{"--frames " + FramesText(chosen) + ": the file holds " + holds};
  }
  return FrameRange{chosen.first, chosen.last + 1};
}

std::string FrameTag(std::uint64_t frame, std::uint64_t count) {
  std::string number = std::to_string(frame);
  // A count of 0 is kept from wrapping to a 20-digit width.
  const std::size_t width = std::to_string(count > 0 ? count - 1 : 0).size();
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return "_f" + number;
}

std::size_t StemEnd(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t stemEnd = path.size();
  for (int dropped = 0; dropped < 4 && stemEnd > nameStart; ++dropped) {
    int continuations = 0;
    // Steps back over up to three continuation bytes, then the decrement below drops the lead
    // byte. Stopping one byte short of the name's start keeps that decrement from reaching into
    // the directory.
    while (stemEnd - 1 > nameStart && continuations < 3 &&
           (static_cast<unsigned char>(path[stemEnd - 1]) & 0xC0) == 0x80) {
      --stemEnd;
      ++continuations;
    }
    --stemEnd;
  }
  return stemEnd;
}

std::string TaggedPath(const std::string& path, std::string_view tag) {
  std::string tagged = path;
  tagged.insert(StemEnd(path), tag);
  return tagged;
}

std::optional<std::string> PartialFrameWarning(const RawLayout& layout, std::uint32_t width,
                                               std::uint32_t height, std::uint64_t length) {
  const std::uint64_t count = WholeFrames(layout, width, height, length);
  if (count == 0) return std::nullopt;
  const std::uint64_t bytes = FrameBytes(layout, width, height);
  const std::uint64_t end = layout.header + (count - 1) * FramePitch(layout, width, height) + bytes;
  // Cannot wrap, as WholeFrames counted only frames that end within the length. With a gap of 20
  // and rows of 10 bytes, a rest of 29 stays silent and 30 warns.
  const std::uint64_t rest = length - end;
  // Less than a row past the gap is a writer's trailer, as after a single
  // frame.
  if (rest < layout.frameGap + std::max<std::uint64_t>(RowBytes(layout, width), 1))
    return std::nullopt;
  return "file ends in part of a frame: it holds " + std::to_string(count) + " whole frame" +
         (count == 1 ? "" : "s") + " of " + std::to_string(bytes) + " bytes, then " +
         std::to_string(rest) + " bytes more, which are not read";
}

}  // namespace mirelva
