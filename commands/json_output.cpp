/*
 * Turns layout guesses and measured statistics into JSON text, one object on one line per call.
 * Each public function builds an insertion-ordered value, so the order of the initialisers and
 * later assignments is the key order a script sees, and hands it to Line for serialising. Single
 * and pooled guesses share CandidatesJson, and measured fractions go through Printed first.
 * Nothing is kept between calls, so they can come in any order.
 */
#include "commands/json_output.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "commands/guess_text.h"
#include "core/formats.h"

namespace mirelva::commands {
namespace {

using analysis::LayoutCandidate;
using Json = nlohmann::ordered_json;

// The value of `value` as printed with `format`: the line carries as many
// digits as the text reports do, not the double's every bit.
double Printed(const char* format, double value) {
  // With "%.6g", 1234.5678 becomes the text "1234.57" and then the double 1234.57, which the
  // serialiser writes back with just those digits. Formatting and parsing use the same C locale,
  // so a decimal comma would survive the round trip.
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return std::strtod(text, nullptr);
}

// File names are bytes, often not UTF-8: a byte that is not becomes U+FFFD,
// so that every line stays valid JSON.
std::string Line(const Json& json) {
  // An indent of -1 keeps the output free of line breaks, and false leaves valid UTF-8 unescaped.
  // The library's default error handler would throw on a bad byte instead of replacing it.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Keeps the order of `candidates`. Starting from an explicit array makes an empty list print as
// [], where a default-constructed value would print as null.
Json CandidatesJson(const std::vector<LayoutCandidate>& candidates) {
  Json list = Json::array();
  for (const LayoutCandidate& c : candidates) {
    const std::optional<std::uint64_t> stride = StrideOf(c);
    // Stride, black and white are null when absent, so these keys are present for every candidate.
    // Scores are parsed back from ScoreText to stay equal to the plain lines: 0.4567 gives "0.457"
    // and then the number 0.457.
    list.push_back({
        {"width", c.width},
        {"height", c.height},
        {"depth", c.layout.depth},
        {"packing", std::string(NameOf(c.layout.packing))},
        {"msb", c.layout.msb},
        {"endian", c.layout.endian == ByteOrder::kBig ? "big" : "little"},
        {"header", c.layout.header},
        {"stride", stride ? Json(*stride) : Json(nullptr)},
        {"cfa", PatternText(c)},
        {"pattern_kind", KindText(c.kind)},
        {"score", std::strtod(ScoreText(c.score).c_str(), nullptr)},
        {"layout_score", std::strtod(ScoreText(c.layoutScore).c_str(), nullptr)},
        {"options", OptionsText(c)},
        {"black", c.black ? Json(*c.black) : Json(nullptr)},
        {"white", c.white ? Json(*c.white) : Json(nullptr)},
        {"level_options", LevelOptionsText(c)},
        {"order_confidence", std::strtod(ScoreText(c.orderConfidence).c_str(), nullptr)},
    });
    // Frames are named only where found, so that a file of one image reads
    // as it always has.
    if (c.kind == analysis::PatternKind::kTile) {
      Json groups = Json::array();
      for (const analysis::PositionGroup& g : c.tileGroups)
        groups.push_back({{"positions", g.positions}, {"level", Printed("%.3f", g.level)}});
      // back() is the object pushed just above, so the optional keys must be added after that push
      // and before the next candidate.
      list.back()["tile_groups"] = std::move(groups);
    }
    // A count of 3 adds "frames": 3 and "frame_gap": 0; a count of 1 or less adds neither key.
    if (c.frames > 1) {
      list.back()["frames"] = c.frames;
      list.back()["frame_gap"] = 0;
    }
  }
  return list;
}

}  // namespace

std::string GuessJson(const std::string& path, std::uint64_t bytes,
                      const std::vector<LayoutCandidate>& candidates) {
  return Line({{"file", path}, {"bytes", bytes}, {"candidates", CandidatesJson(candidates)}});
}

// Differs from a single guess in carrying the list "files" in place of "file" and "bytes".
// "disagreeing" is present even when no file disagrees, as [].
std::string PooledGuessJson(const std::vector<std::string>& paths,
                            const std::vector<LayoutCandidate>& candidates,
                            const std::vector<Disagreement>& disagreeing) {
  Json files = Json::array();
  for (const Disagreement& d : disagreeing)
    files.push_back({{"file", d.path}, {"own", d.own}});
  return Line({{"files", paths},
               {"candidates", CandidatesJson(candidates)},
               {"disagreeing", std::move(files)}});
}

// Shares the "file" key with GuessJson, so a reader tells the two apart by "error" or
// "candidates".
std::string GuessErrorJson(const std::string& path, const std::string& error) {
  return Line({{"file", path}, {"error", error}});
}

std::string PatternStatisticsJson(const std::string& path, const PatternStatistics& stats) {
  // Channels and positions have the same shape, so one lambda serves both. Min and max go in as
  // they are, while mean and deviation are cut to six digits.
  const auto groups = [](const std::vector<GroupStatistics>& list) {
    Json all = Json::array();
    for (const GroupStatistics& s : list)
      all.push_back({{"name", s.name},
                     {"count", s.count},
                     {"mean", Printed("%.6g", s.mean)},
                     {"stddev", Printed("%.6g", s.deviation)},
                     {"min", s.min},
                     {"max", s.max}});
    return all;
  };
  const Region& r = stats.region;
  Json line = {
      {"file", path},
      {"region", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}},
      {"units", stats.units},
      {"channels", groups(stats.channels)},
  };
  // The key is left out, not written as [], when there are no positions; added last, it follows
  // "channels".
  if (!stats.positions.empty()) line["positions"] = groups(stats.positions);
  return Line(line);
}

std::string TemporalStatisticsJson(const std::string& path, const TemporalStatistics& stats) {
  // Channels form an array of named objects here, in the order of `stats.channels`, unlike the
  // object keyed by name in StatisticsJson.
  Json channels = Json::array();
  for (const TemporalChannel& c : stats.channels)
    channels.push_back({{"name", c.name},
                        {"count", c.count},
                        {"mean", Printed("%.6g", c.mean)},
                        {"temporal", Printed("%.6g", c.temporal)},
                        {"spatial", Printed("%.6g", c.spatial)},
                        {"rows", Printed("%.6g", c.rows)},
                        {"columns", Printed("%.6g", c.columns)}});
  const Region& r = stats.region;
  return Line({
      {"file", path},
      {"region", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}},
      {"frames", stats.frames},
      {"units", stats.units},
      {"channels", channels},
  });
}

std::string StatisticsJson(const std::string& path, const RegionStatistics& measured) {
  // Everything below reads the converted copy, so figures, ratio and units text agree with each
  // other; mixing in `measured` would break that.
  const RegionStatistics stats = InUnits(measured);
  const Region& r = stats.region;
  Json channels = Json::object();
  for (unsigned c = 0; c < 4; ++c) {
    const ChannelStatistics& s = stats.channels[c];
    // Assigning by name appends the key, so the channels come out in the order of kChannelNames.
    channels[kChannelNames[c]] = {
        {"count", s.count},
        {"mean", Printed("%.6g", s.mean)},
        {"stddev", Printed("%.6g", s.deviation)},
        {"min", s.min},
        {"max", s.max},
        {"clipped_percent", Printed("%.6g", s.clippedPercent)},
    };
  }
  // The optional keys are appended after this object is built, which puts "clip_level" before
  // "units" at the end of the line.
  Json line = {
      {"file", path},
      {"region", {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}},
      {"channels", std::move(channels)},
      {"gr_gb_ratio", stats.greenRatio ? Json(Printed("%.9g", *stats.greenRatio)) : Json(nullptr)},
  };
  // The raw level, in DN at the input's depth, at or above which
  // "clipped_percent" counts a photosite, whatever the units of the rest.
  if (stats.clipLevel) line["clip_level"] = *stats.clipLevel;
  // The plain 16-bit values are told by no key, as they always were.
  if (stats.units.inputDepth || stats.units.black > 0) line["units"] = UnitsText(stats);
  return Line(line);
}

}  // namespace mirelva::commands
