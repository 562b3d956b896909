/*
 * Builds the whole HTML page in one string, with a table row for each entry of kFigureRows and a
 * column for each channel, then the method lines as a list. The output file is opened only after
 * the page is complete.
 */
#include "output/emva_report.h"

#include <cstdio>

#include "output/output_file.h"

namespace mirelva {
namespace {

// Meant for text between tags: quotes pass through unchanged, so the result does not suit an
// attribute value.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// The table of figures per channel; the plots are drawn by the full report.
Status WriteEmvaReport(const emva::Results& results, const std::string& path) {
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sensor "
      "characterisation</title></head><body>\n<table>\n<tr><th>quantity</th><th>unit</th>";
  for (const emva::ChannelResult& c : results.channels)
    html += "<th>" + Escaped(c.name) + "</th>";
  html += "</tr>\n";
  for (const emva::FigureRow& row : emva::kFigureRows) {
    html += "<tr><td>" + Escaped(row.quantity) + "</td><td>" + Escaped(row.unit) + "</td>";
    for (const emva::ChannelResult& c : results.channels) {
      // at() throws when the key is absent, so a channel needs an entry for each row, even one
      // without a value, which keeps the dash.
      const emva::Figure& f = c.figures.at(std::string(row.key));
      char cell[32] = "-";
      // Four significant digits: 1234.56 becomes 1235 and 12345.6 becomes 1.235e+04.
      if (f.value) std::snprintf(cell, sizeof cell, "%.4g", *f.value);
      html += "<td>" + std::string(cell) + "</td>";
    }
    html += "</tr>\n";
  }
  html += "</table>\n<ul>\n";
  for (const std::string& line : results.method)
    html += "<li>" + Escaped(line) + "</li>\n";
  html += "</ul>\n</body></html>\n";
  return WriteOutputFile(path, [&](ByteSink& sink) {
    sink.Write(reinterpret_cast<const std::uint8_t*>(html.data()), html.size());
    return Ok();
  });
}

}  // namespace mirelva
