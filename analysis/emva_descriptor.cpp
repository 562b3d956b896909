/*
 * Turns a dataset's descriptor into a Descriptor, one line of text at a time. ReadDescriptor loads
 * the file and hands its text and folder to ParseDescriptor, which splits each line into words and
 * picks a case by the first. A b or d line opens a series and an i line adds to the series opened
 * last, so the order of lines matters. The number readers return nothing on a bad word, and the
 * parser turns that into an error naming the line. What needs the whole text, such as enough
 * images in each series, is checked after the last line.
 */
#include "analysis/emva_descriptor.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mirelva::emva {
namespace {

// Longer descriptors than this are not a dataset's: a few hundred series
// of a few images each take some tens of kilobytes.
constexpr std::size_t kMaxDescriptorBytes = std::size_t{64} << 20;

// Images larger than this on a side are no sensor's.
constexpr std::uint32_t kMaxSide = 65504;

// The words are views into `line`, so they last no longer than the text behind it. '\r' counts as
// a blank, which lets files with CRLF line ends parse like those with LF.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
      ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
      ++at;
    // Blanks at the end of a line leave start == at. Skipping that case means no word is empty,
    // which the parser relies on when it takes w[0].front().
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// A finite number >= 0, with a decimal point or comma.
std::optional<double> ReadAmount(std::string_view word) {
  // A copy, because commas are rewritten. "1,5" reads as 1.5 and "1,000" as 1, not a thousand;
  // "1,000.5" ends up with two points and is refused.
  std::string text(word);
  for (char& c : text)
    if (c == ',') c = '.';
  double value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "10ms" is caught only by the test of
  // `end`. It also accepts "inf" and "nan", hence isfinite.
  if (failed != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value < 0)
    return std::nullopt;
  return value;
}

// Both bounds are inclusive. from_chars takes no sign for an unsigned type, so "-1" fails, and
// "12.0" fails because ".0" is left over.
std::optional<std::uint32_t> ReadWholeWord(std::string_view word, std::uint32_t min,
                                           std::uint32_t max) {
  std::uint32_t value = 0;
  const auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (failed != std::errc() || end != word.data() + word.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

std::string ImagePath(std::string_view given, const std::string& folder) {
  std::string path(given);
  for (char& c : path)
    if (c == '\\') c = '/';
  // front() needs a path that is not empty; the parser passes one that starts with a word. With
  // folder "/data/set", "..\dark\a.raw" becomes "/data/dark/a.raw", worked out from the text
  // without looking at the disk.
  if (path.front() == '/' || folder.empty()) return path;
  return (std::filesystem::path(folder) / path).lexically_normal().string();
}

Error AtLine(unsigned line, const std::string& what) {
  return Error{"line " + std::to_string(line) + ": " + what};
}

}  // namespace

Result<Descriptor> ParseDescriptor(std::string_view text, const std::string& folder) {
  Descriptor d;
  bool sized = false;
  unsigned number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Counted before blank and comment lines are skipped, so messages give the line as an editor
    // numbers it, from 1.
    ++number;
    const std::vector<std::string_view> w = Words(line);
    // '#' starts a comment only as the first character of a line's first word. After the values of
    // an n, b or d line it counts as one more word, and the line is refused.
    if (w.empty() || w[0].front() == '#') continue;
    const std::string_view key = w[0];
    if (key == "v") {
      if (w.size() != 2) return AtLine(number, "'v' needs one version, as 'v 4.0'");
      d.version = w[1];
    } else if (key == "n") {
      if (sized) return AtLine(number, "a second 'n' line; the images have one size");
      if (w.size() != 4) return AtLine(number, "'n' needs BITS WIDTH HEIGHT");
      const auto bits = ReadWholeWord(w[1], kMinBits, kMaxBits);
      const auto width = ReadWholeWord(w[2], 1, kMaxSide);
      const auto height = ReadWholeWord(w[3], 1, kMaxSide);
      if (!bits) return AtLine(number, "'" + std::string(w[1]) + "' is not a depth in 1..16 bits");
      if (!width || !height)
        return AtLine(number, "'" + std::string(w[!width ? 2 : 3]) +
                                  "' is not a side in 1..65504 photosites");
      d.bits = *bits;
      d.width = *width;
      d.height = *height;
      sized = true;
    } else if (key == "b" || key == "d") {
      const bool bright = key == "b";
      if (w.size() != (bright ? 3u : 2u))
        return AtLine(number, bright ? "'b' needs EXPOSURE_NS PHOTONS" : "'d' needs EXPOSURE_NS");
      ImageSeries s;
      s.bright = bright;
      s.line = number;
      const auto exposure = ReadAmount(w[1]);
      if (!exposure)
        return AtLine(number, "'" + std::string(w[1]) + "' is not an exposure time in ns");
      s.exposureNs = *exposure;
      if (bright) {
        s.photons = ReadAmount(w[2]);
        if (!s.photons) return AtLine(number, "'" + std::string(w[2]) + "' is not a photon count");
      }
      d.series.push_back(std::move(s));
    } else if (key == "i") {
      if (d.series.empty()) return AtLine(number, "an image before any 'b' or 'd' line");
      if (w.size() < 2) return AtLine(number, "'i' needs the path of an image");
      // A path may hold spaces: it is the rest of the line.
      std::string_view rest = line.substr(static_cast<std::size_t>(w[1].data() - line.data()));
      // `rest` runs to the end of the line and so still has the blanks and '\r' that Words
      // dropped; left on, they would become part of the file name.
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
        rest.remove_suffix(1);
      d.series.back().images.push_back(ImagePath(rest, folder));
    } else {
      return AtLine(number, "'" + std::string(key) + "' is none of v, n, b, d, i");
    }
  }
  if (!sized) return Error{"no 'n BITS WIDTH HEIGHT' line"};
  if (d.series.empty()) return Error{"no 'b' or 'd' series of images"};
  // Only now is each series complete. The error names the line that opened the series, not the
  // last line read.
  for (const ImageSeries& s : d.series)
    if (s.images.size() < 2)
      return AtLine(s.line, "a series needs two or more images, this one has " +
                                std::to_string(s.images.size()));
  return d;
}

Result<Descriptor> ReadDescriptor(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{path + ": cannot be opened"};
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > kMaxDescriptorBytes) return Error{path + ": too long for a descriptor"};
  // For a bare file name parent_path() is empty, and ImagePath then leaves relative paths as they
  // are, relative to the working directory.
  Result<Descriptor> d =
      ParseDescriptor(text.str(), std::filesystem::path(path).parent_path().string());
  if (!d) return Error{path + ": " + d.error().message};
  return d;
}

}  // namespace mirelva::emva
