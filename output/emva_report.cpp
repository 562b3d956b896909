#include "output/emva_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "output/emva_charts.h"
#include "output/output_file.h"

namespace mirelva {
namespace {

using emva::ChannelResult;
using emva::Results;

// Text for the page: the characters HTML reads as markup, written as
// references.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Four significant digits, in plain notation where that stays short (a
// saturation capacity of 11250 e- reads better than 1.125e+04), and a point
// whatever the locale.
std::string Number(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "∞" : "−∞");
  if (value == 0) return "0";
  const double magnitude = std::floor(std::log10(std::abs(value)));
  std::array<char, 64> text;
  const std::to_chars_result written =
      magnitude < -3 || magnitude >= 7
          ? std::to_chars(text.data(), text.data() + text.size(), value,
                          std::chars_format::scientific, 3)
          : std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed,
                          static_cast<int>(std::max(0.0, 3 - magnitude)));
  return std::string(text.data(), written.ptr);
}

// A row of the table: a quantity and its value in each channel, or the
// reason there is none.
struct Cell {
  std::optional<double> value;
  std::string note;
  bool count = false;
};

void AddRow(std::string& html, std::string_view key, std::string_view quantity,
            std::string_view unit, const std::vector<Cell>& cells) {
  html += "<tr><th scope=row>" + Escaped(quantity);
  if (!key.empty()) html += " <code>" + Escaped(key) + "</code>";
  html += "</th><td class=unit>" + Escaped(unit) + "</td>";
  for (const Cell& cell : cells) {
    if (cell.value)
      html += "<td class=value>" +
              (cell.count ? std::to_string(std::llround(*cell.value)) : Number(*cell.value)) +
              "</td>";
    else
      html += "<td class=none>—<div class=note>" + Escaped(cell.note) + "</div></td>";
  }
  html += "</tr>\n";
}

Cell FigureCell(const ChannelResult& channel, std::string_view key) {
  const auto found = channel.figures.find(key);
  if (found == channel.figures.end()) return {std::nullopt, "not reported"};
  return {found->second.value, found->second.note};
}

// The same figure on another scale: decibels or bits of a ratio.
Cell Scaled(Cell cell, double (*scale)(double)) {
  if (cell.value) {
    if (*cell.value > 0)
      cell.value = scale(*cell.value);
    else
      cell = {std::nullopt, "not a positive ratio"};
  }
  return cell;
}
double Decibels(double ratio) {
  return 20 * std::log10(ratio);
}
double Bits(double ratio) {
  return std::log2(ratio);
}

void AddFigures(std::string& html, const Results& results) {
  html += "<h2>Figures</h2>\n<table class=figures><thead><tr><th>quantity</th><th>unit</th>";
  for (const ChannelResult& channel : results.channels)
    html += "<th>" + Escaped(channel.name) + "</th>";
  html += "</tr></thead>\n<tbody>\n";
  for (const emva::FigureRow& row : emva::kFigureRows) {
    std::vector<Cell> cells;
    for (const ChannelResult& channel : results.channels)
      cells.push_back(FigureCell(channel, row.key));
    AddRow(html, row.key, row.quantity, row.unit, cells);
    const auto addScaled = [&](std::string_view unit, double (*scale)(double)) {
      std::vector<Cell> scaled;
      for (const Cell& cell : cells)
        scaled.push_back(Scaled(cell, scale));
      AddRow(html, "", row.quantity, unit, scaled);
    };
    if (row.key == "SNR_max") {
      addScaled("dB", Decibels);
      addScaled("bits", Bits);
    } else if (row.key == "DR") {
      addScaled("dB", Decibels);
    }
  }
  for (auto kind :
       {emva::Defect::Kind::kHot, emva::Defect::Kind::kDead, emva::Defect::Kind::kNoisy}) {
    std::vector<Cell> cells;
    for (const ChannelResult& channel : results.channels) {
      double count = 0;
      for (const emva::Defect& defect : channel.defects)
        count += defect.kind == kind;
      cells.push_back({count, "", true});
    }
    AddRow(html, "", std::string(emva::KindName(kind)) + " photosites", "count", cells);
  }
  html += "</tbody></table>\n";
}

// A chart of each channel side by side under one heading, so that the
// channels compare at a glance.
Status AddCharts(std::string& html, const Results& results) {
  std::vector<std::vector<EmvaChart>> charts;
  for (const ChannelResult& channel : results.channels)
    charts.push_back(EmvaCharts(results, channel));
  if (charts.empty()) return Ok();
  const std::string layout = charts.size() == 1 ? "one" : charts.size() > 2 ? "many" : "two";
  html += "<h2>Charts</h2>\n";
  for (std::size_t kind = 0; kind < charts[0].size(); ++kind) {
    html += "<section class=chart><h3>" + Escaped(charts[0][kind].title) + "</h3><p>" +
            Escaped(charts[0][kind].explanation) + "</p>\n<div class=\"channels " + layout +
            "\">\n";
    for (std::size_t c = 0; c < charts.size(); ++c) {
      const EmvaChart& chart = charts[c][kind];
      html += "<figure><figcaption>" + Escaped(results.channels[c].name) + "</figcaption>";
      if (!HasPoints(chart.plot)) {
        html += "<p class=empty>" + Escaped(chart.whenEmpty) + "</p>";
      } else {
        Plot plot = chart.plot;
        plot.id = "chart" + std::to_string(kind) + "-" + std::to_string(c);
        Result<std::string> svg = PlotSvg(plot);
        if (!svg) return svg.error();
        html += svg.value();
      }
      html += "</figure>\n";
    }
    html += "</div></section>\n";
  }
  return Ok();
}

// Every defect with its value, folded away: a sensor may have thousands.
void AddDefectLists(std::string& html, const Results& results) {
  html += "<h2>List of defective photosites</h2>\n";
  for (const ChannelResult& channel : results.channels) {
    html += "<details><summary>" + Escaped(channel.name) + ": " +
            std::to_string(channel.defects.size()) + " photosites</summary>";
    if (!channel.defects.empty()) {
      html +=
          "<table class=defects><thead><tr><th>x</th><th>y</th><th>kind</th><th>value "
          "(DN)</th></tr></thead><tbody>";
      for (const emva::Defect& defect : channel.defects)
        html += "<tr><td>" + std::to_string(defect.x) + "</td><td>" + std::to_string(defect.y) +
                "</td><td>" + std::string(emva::KindName(defect.kind)) + "</td><td>" +
                Number(defect.value) + "</td></tr>";
      html += "</tbody></table>";
    }
    html += "</details>\n";
  }
}

// Two charts a row: a 2x2 Bayer cell's channels sit as they do on the
// sensor, and a chart stays wide enough to read. A screen that fits four
// readable charts across shows every channel in one row.
constexpr std::string_view kStyle = R"(
body { font-family: sans-serif; margin: 1.5em 2em; color: #111; }
h1 { margin-bottom: 0.2em; }
h2 { border-bottom: 1px solid #ccc; padding-bottom: 0.2em; margin-top: 1.6em; }
h3 { margin-bottom: 0.2em; }
section.chart > p { margin-top: 0; color: #444; max-width: 60em; }
table { border-collapse: collapse; }
th, td { padding: 0.25em 0.7em; border-bottom: 1px solid #e4e4e4; vertical-align: top; }
thead th { text-align: left; border-bottom: 2px solid #999; }
table.figures thead th:nth-child(n+3) { text-align: right; }
table.figures th[scope=row] { text-align: left; font-weight: normal; }
table.figures code { color: #666; font-size: 0.85em; }
td.value { text-align: right; font-variant-numeric: tabular-nums; }
td.unit { color: #444; }
td.none { text-align: center; color: #999; }
div.note { font-size: 0.8em; color: #a04000; max-width: 16em; text-align: left; }
div.channels { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); gap: 1em; }
div.channels.one { grid-template-columns: minmax(0, 50em); }
@media (min-width: 2400px) { div.channels.many { grid-template-columns: repeat(4, minmax(0, 1fr)); } }
figure { margin: 0; border: 1px solid #e4e4e4; padding: 0.4em; }
figcaption { font-weight: bold; }
figure svg { width: 100%; height: auto; display: block; }
p.empty { color: #777; font-style: italic; padding: 3em 1em; text-align: center; }
table.defects td { text-align: right; font-variant-numeric: tabular-nums; }
ul.method li { margin: 0.2em 0; }
)";

}  // namespace

Result<std::string> EmvaReportHtml(const Results& results) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=en><head><meta charset=utf-8>\n"
      "<title>Sensor characterisation</title>\n<style>";
  html += kStyle;
  html += "</style></head><body>\n<h1>Sensor characterisation</h1>\n";

  std::string names;
  for (const ChannelResult& channel : results.channels)
    names += (names.empty() ? "" : ", ") + Escaped(channel.name);
  html += "<p>" + std::to_string(results.bits) + "-bit samples, " + std::to_string(results.width) +
          " × " + std::to_string(results.height) + " photosites, pattern <code>" +
          Escaped(results.pattern) + "</code>; channels " + names +
          ". Values in DN are samples at " + std::to_string(results.bits) + " bits.</p>\n";
  if (!results.method.empty()) {
    html += "<h2>Method</h2>\n<ul class=method>\n";
    for (const std::string& line : results.method)
      html += "<li>" + Escaped(line) + "</li>\n";
    html += "</ul>\n";
  }

  AddFigures(html, results);
  if (Status drawn = AddCharts(html, results); !drawn) return drawn.error();
  AddDefectLists(html, results);
  html += "</body></html>\n";
  return html;
}

Status WriteEmvaReport(const Results& results, const std::string& path) {
  Result<std::string> html = EmvaReportHtml(results);
  if (!html) return OutputError(path, html.error().message);
  return WriteOutputFile(path, [&](ByteSink& sink) {
    sink.Write(reinterpret_cast<const std::uint8_t*>(html.value().data()), html.value().size());
    return Ok();
  });
}

}  // namespace mirelva
