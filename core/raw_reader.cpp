#include "core/raw_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/byte_source.h"
#include "core/correction.h"
#include "core/frames.h"
#include "core/image_signature.h"
#include "core/row_unpack.h"

namespace mirelva {

struct RawRowReader::State {
  ByteSource bytes;
  RawLayout layout;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t planeWidth = 0;
  std::uint64_t expectedBytes = 0;
  std::uint64_t rowBytes = 0;
  std::string path;
  std::uint16_t nextRow = 0;
  RawLayout fileLayout;  // of the whole file, whose frames `layout` picks one of
  bool lengthWarned = true;
  std::shared_ptr<const Correction> correction;  // null: the samples as recorded
};

RawRowReader::RawRowReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
RawRowReader::RawRowReader(RawRowReader&&) noexcept = default;
RawRowReader& RawRowReader::operator=(RawRowReader&&) noexcept = default;
RawRowReader::~RawRowReader() = default;

std::uint16_t RawRowReader::planeWidth() const {
  return state_->planeWidth;
}
std::uint16_t RawRowReader::height() const {
  return state_->height;
}

Result<RawRowReader> RawRowReader::Open(const RawSettings& settings) {
  return Open(settings, 0, settings.height);
}

Result<RawRowReader> RawRowReader::Open(const RawSettings& settings, std::uint16_t firstRow,
                                        std::uint16_t endRow) {
  assert(firstRow <= endRow && endRow <= settings.height);
  if (settings.layout.depth == 0) return Error{"no input depth selected"};
  if (Status valid = CheckLayout(settings.layout, settings.width); !valid) return valid.error();
  // A frame's rows are read as if they were the file's only ones.
  const RawLayout layout =
      FrameLayout(settings.layout, settings.width, settings.height, settings.frame);
  if (settings.width > kMaxWidth) {
    return Error{"width " + std::to_string(settings.width) + " is above the largest width, " +
                 std::to_string(kMaxWidth)};
  }

  // Masters read for other settings, or not yet, are read for these.
  std::shared_ptr<const Correction> correction;
  if (!settings.darkPath.empty() || !settings.flatPath.empty()) {
    correction = settings.correction;
    if (!correction || !correction->Fits(settings)) {
      Result<std::shared_ptr<const Correction>> loaded = Correction::Load(settings);
      if (!loaded) return loaded.error();
      correction = std::move(loaded.value());
    }
  }

  const std::uint64_t expectedBytes = ExpectedBytes(layout, settings.width, settings.height);
  // A band's rows end where the next band's begin.
  const std::uint64_t bandEnd =
      std::min(expectedBytes, (RowStartBit(layout, settings.width, endRow) + 7) / 8);
  // Widest request: a whole row, plus in the packed layout the bits of the
  // previous row that share its first byte, plus the bit reader's slack.
  const std::size_t widest = RowBytes(layout, settings.width) + 1 + kUnpackSlack;
  Result<ByteSource> bytes = ByteSource::Open(settings.path, bandEnd, widest);
  if (!bytes) return bytes.error();
  // Frame 0 is read from whatever the file holds; a later one must be whole.
  if (const std::optional<std::uint64_t> length = bytes.value().Length();
      settings.frame > 0 && length) {
    const std::uint64_t count =
        WholeFrames(settings.layout, settings.width, settings.height, *length);
    if (settings.frame >= count)
      return Error{"frame " + std::to_string(settings.frame) + " is not in the file: it holds " +
                   std::to_string(count) + " whole frame" + (count == 1 ? "" : "s")};
  }
  // Every decode of a file reads its first rows; a band further down
  // belongs to a decode whose first band has looked already.
  if (firstRow == 0 && settings.frame == 0 && !settings.anyBytes) {
    if (Status raw = CheckNotAnImage(bytes.value()); !raw) return raw.error();
  }

  auto state = std::make_unique<State>(State{
      .bytes = std::move(bytes.value()),
      .layout = layout,
      .width = settings.width,
      .height = settings.height,
      .planeWidth = WidenedWidth(settings.width),
      .expectedBytes = expectedBytes,
      .rowBytes = RowBytes(layout, settings.width),
      .path = settings.path,
      .nextRow = firstRow,
      .fileLayout = settings.layout,
      .lengthWarned = settings.frameAlone && settings.frame == 0,
      .correction = std::move(correction),
  });
  return RawRowReader(std::move(state));
}

void RawRowReader::ReadRow(std::uint16_t* out) {
  State& s = *state_;
  assert(s.nextRow < s.height);
  const RawLayout& layout = s.layout;
  const std::uint64_t firstBit = RowStartBit(layout, s.width, s.nextRow);
  const unsigned phase = static_cast<unsigned>(firstBit & 7);
  const std::size_t length = (phase + RowBytes(layout, s.width) * 8 + 7) / 8;
  const std::uint8_t* bytes = s.bytes.Bytes(firstBit >> 3, length + kUnpackSlack);
  UnpackRow(layout, bytes, phase, s.width, out);
  std::fill(out + s.width, out + s.planeWidth, std::uint16_t{0});
  if (s.correction) s.correction->Apply(out, s.nextRow);
  ++s.nextRow;
}

std::string GuessHint(const std::string& path) {
  return " (try: mirelva-cli guess " + path + ")";
}

Status RawRowReader::Finish(std::string* warning) {
  const State& s = *state_;
  if (const int error = s.bytes.readError(); error != 0)
    return Error{std::string("read error: ") + std::strerror(error)};
  const std::optional<std::uint64_t> found = s.bytes.Length();
  if (found && *found < s.expectedBytes && warning) {
    *warning = "file is short: expected " + std::to_string(s.expectedBytes) + " bytes, found " +
               std::to_string(*found) + "; the missing bytes read as 0" + GuessHint(s.path);
  } else if (s.lengthWarned && found && *found > s.expectedBytes &&
             *found - s.expectedBytes >=
                 s.fileLayout.frameGap + std::max<std::uint64_t>(s.rowBytes, 1) &&
             warning) {
    // A row or more past the end is most often a sign of the wrong geometry,
    // depth or layout, unless the file is frames of this one's size to its
    // end. Fewer bytes are left alone: a packed stream's writer may complete
    // its last group, and a few trailing bytes change nothing.
    const std::uint64_t frames = WholeFrames(s.fileLayout, s.width, s.height, *found);
    const bool framesToTheEnd =
        frames > 1 && !PartialFrameWarning(s.fileLayout, s.width, s.height, *found);
    *warning = "file is long: expected " + std::to_string(s.expectedBytes) + " bytes, found " +
               std::to_string(*found) + "; the rest is not read" +
               (framesToTheEnd ? ": it holds " + std::to_string(frames) +
                                     " whole frames (all of them: --frames all)"
                               : GuessHint(s.path));
  }
  return Ok();
}

Result<SamplePlane> ReadSamplePlane(const RawSettings& settings, std::string* warning) {
  Result<RawRowReader> reader = RawRowReader::Open(settings);
  if (!reader) return reader.error();
  RawRowReader& rows = reader.value();

  SamplePlane plane;
  plane.planeWidth = rows.planeWidth();
  plane.planeHeight = rows.height();
  Result<Buffer<std::uint16_t>> samples =
      Buffer<std::uint16_t>::Allocate(std::size_t{plane.planeWidth} * plane.planeHeight);
  if (!samples) return samples.error();
  plane.samples = std::move(samples.value());

  for (std::uint16_t y = 0; y < plane.planeHeight; ++y)
    rows.ReadRow(plane.samples.data() + std::size_t{y} * plane.planeWidth);
  Status finished = rows.Finish(warning);
  if (!finished) return finished.error();
  return plane;
}

}  // namespace mirelva
