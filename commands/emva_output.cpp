/*
 * Writes the same characterisation twice over: EmvaText as an aligned table for a person, EmvaJson
 * as one line for scripts. Both walk emva::kFigureRows, which fixes the order of the figures, and
 * look up each key with at(), so a channel needs an entry for every listed key even when its value
 * is absent. An absent value shows as "-" or null, and its reason is carried separately: under the
 * table in the text, in the channel's "notes" in the JSON.
 */
#include "commands/emva_output.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace mirelva::commands {
namespace {

using emva::Figure;

std::string Format(double value) {
  // Four significant digits, with an exponent for large or tiny values: 1234.56 gives "1235" and
  // 123456 gives "1.235e+05". Even with sign and exponent this fits the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// What the text adds to a ratio: its decibels and, for the signal-to-noise
// ratio, its bits.
std::string Extra(std::string_view key, double value) {
  // Zero and negative values have no usable logarithm, so they get no addition. A signal-to-noise
  // ratio of 100 gives " (40 dB, 6.644 bits)".
  if (value <= 0) return {};
  if (key == "SNR_max")
    return " (" + Format(20 * std::log10(value)) + " dB, " + Format(std::log2(value)) + " bits)";
  if (key == "DR") return " (" + Format(20 * std::log10(value)) + " dB)";
  return {};
}

}  // namespace

// Columns wide enough for the longest name and the longest figure, the
// signal-to-noise ratio with its decibels and bits.
constexpr std::size_t kNameColumn = 62;
constexpr std::size_t kCellColumn = 32;

std::string EmvaText(const emva::Results& results) {
  std::string text = std::to_string(results.width) + "x" + std::to_string(results.height) +
                     " photosites, " + std::to_string(results.bits) + " bits, pattern " +
                     results.pattern + "\n\n";
  std::string header = "quantity";
  header.resize(kNameColumn, ' ');
  header += "unit  ";
  for (const emva::ChannelResult& c : results.channels) {
    std::string name = c.name;
    // resize() cuts as well as pads, so the width is at least one more than the name: a name of 40
    // characters gets 41, keeping it whole and apart from the next column.
    name.resize(std::max<std::size_t>(name.size() + 1, kCellColumn), ' ');
    header += name;
  }
  while (header.back() == ' ')
    header.pop_back();
  text += header + "\n";
  std::vector<std::string> notes;
  for (const emva::FigureRow& row : emva::kFigureRows) {
    std::string line = std::string(row.key) + "  " + std::string(row.quantity);
    line.resize(std::max<std::size_t>(line.size() + 1, kNameColumn), ' ');
    std::string unit(row.unit);
    // Six matches the width of "unit  " in the header. This column does not grow, so a longer unit
    // would be cut.
    unit.resize(6, ' ');
    line += unit;
    for (const emva::ChannelResult& c : results.channels) {
      const Figure& f = c.figures.at(std::string(row.key));
      std::string cell = f.value ? Format(*f.value) + Extra(row.key, *f.value) : "-";
      // Reasons are collected here and printed after the table, because a cell has no room for
      // them.
      if (!f.value && !f.note.empty())
        notes.push_back(c.name + " " + std::string(row.key) + ": " + f.note);
      cell.resize(std::max<std::size_t>(cell.size() + 1, kCellColumn), ' ');
      line += cell;
    }
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    text += line + "\n";
  }
  std::string defects = "defects";
  // Spans the quantity and unit columns together, so the counts start under the channels' cells.
  defects.resize(kNameColumn + 6, ' ');
  for (const emva::ChannelResult& c : results.channels) {
    std::size_t hot = 0, dead = 0, noisy = 0;
    for (const emva::Defect& d : c.defects) {
      // Each comparison adds 0 or 1, so one pass counts all three kinds.
      hot += d.kind == emva::Defect::Kind::kHot;
      dead += d.kind == emva::Defect::Kind::kDead;
      noisy += d.kind == emva::Defect::Kind::kNoisy;
    }
    std::string cell = std::to_string(hot) + " hot " + std::to_string(dead) + " dead " +
                       std::to_string(noisy) + " noisy";
    cell.resize(std::max<std::size_t>(cell.size() + 1, kCellColumn), ' ');
    defects += cell;
  }
  while (!defects.empty() && defects.back() == ' ')
    defects.pop_back();
  text += defects + "\n";
  if (!notes.empty()) {
    text += "\nNot computed:\n";
    for (const std::string& note : notes)
      text += "  " + note + "\n";
  }
  text += "\nMethod:\n";
  for (const std::string& line : results.method)
    text += "  " + line + "\n";
  return text;
}

std::string EmvaJson(const emva::Results& results) {
  // ordered_json keeps keys in the order they are inserted, where the plain json type would sort
  // them.
  nlohmann::ordered_json channels = nlohmann::ordered_json::object();
  for (const emva::ChannelResult& c : results.channels) {
    nlohmann::ordered_json channel = nlohmann::ordered_json::object();
    nlohmann::ordered_json notes = nlohmann::ordered_json::object();
    for (const emva::FigureRow& row : emva::kFigureRows) {
      const std::string key(row.key);
      const Figure& f = c.figures.at(key);
      // JSON has no infinity or NaN, so such a value is written as null like an absent one, and
      // gets a note too.
      if (f.value && std::isfinite(*f.value)) {
        channel[key] = *f.value;
      } else {
        channel[key] = nullptr;
        notes[key] = f.note.empty() ? "not finite" : f.note;
      }
    }
    nlohmann::ordered_json defects = nlohmann::ordered_json::array();
    // nlohmann reads a braced list of pairs that all start with a string as an object, so each
    // defect becomes one object in the array.
    for (const emva::Defect& d : c.defects)
      defects.push_back({{"x", d.x},
                         {"y", d.y},
                         {"kind", std::string(emva::KindName(d.kind))},
                         {"value", d.value}});
    channel["defects"] = std::move(defects);
    channel["notes"] = std::move(notes);
    // Channels are keyed by name, so names must differ: a repeated one would replace the earlier
    // channel.
    channels[c.name] = std::move(channel);
  }
  nlohmann::ordered_json root = {
      {"width", results.width},     {"height", results.height},        {"bits", results.bits},
      {"pattern", results.pattern}, {"channels", std::move(channels)}, {"method", results.method}};
  return root.dump();
}

}  // namespace mirelva::commands
