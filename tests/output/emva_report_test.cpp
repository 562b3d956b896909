/*
 * Checks the sensor report as a page of HTML text, then the SVG plots its charts are made of.
 * SmallResults makes up results for two channels, Html renders them, and small helpers cut table
 * rows, chart figures and chart words out of the page for the tests to search. Two tests write the
 * page to disk, one of them into a folder that does not exist. The last two use the plot functions
 * directly, once for points an axis cannot show and once from several threads.
 */
#include "output/emva_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "output/svg_plot.h"
#include "tests/support/files.h"

namespace mirelva {
namespace {

using testing::Listing;
using testing::Occurrences;
using testing::TempDir;

// Two channels of a small sensor, each figure a value of its own: R's the
// figure's place in the table plus 1000, B's plus 2000, so that a value in
// the wrong row or column shows. B has no photon counts for QE, no dark
// stack and no defects; R has a defect of each kind.
emva::Results SmallResults() {
  emva::Results results;
  results.bits = 12;
  results.width = 36;
  results.height = 22;
  results.pattern = "rggb";
  // The ampersand here and the less-than sign in B's QE note are there for the escaping test.
  results.method = {"K from the photon transfer fit over 0 to 70% of saturation",
                    "DSNU & PRNU include the defects"};
  for (const char* name : {"R", "B"}) {
    emva::ChannelResult channel;
    channel.name = name;
    const double base = channel.name == "R" ? 1000 : 2000;
    // Gives each figure its own number: the one at place 5 is 1005 for R and 2005 for B.
    for (std::size_t i = 0; i < emva::kFigureRows.size(); ++i)
      channel.figures[std::string(emva::kFigureRows[i].key)] = {base + static_cast<double>(i), ""};
    // This and the DR line must follow the loop, which would otherwise overwrite them with the
    // numbered values.
    channel.figures["SNR_max"] = {1024.0, ""};  // 60.21 dB, 10 bits
    channel.figures["DR"] = {1000.0, ""};       // 60 dB
    emva::ChannelCurves& c = channel.curves;
    c.againstPhotons = true;
    // The first list holds the x values, the second the y values. The fit below agrees with the
    // points: 0.41 * 200 + 0.5 = 82.5 against 83.
    c.sensitivity = {{100, 200, 400, 800}, {41, 83, 165, 330}};
    c.sensitivityFit = {0.41, 0.5, 100, 400};
    // The y values rise to 69 at 165 and drop to 40 at 330; the saturation set below is the x of
    // that peak.
    c.photonTransfer = {{41, 83, 165, 330}, {17, 35, 69, 40}};
    c.photonTransferFit = {0.42, 0.1, 0, 200};
    c.saturation = 165;
    c.snr = {{100, 200, 400}, {6, 9, 12.7}};
    c.snrModel = {{100, 400}, {6.1, 12.5}};
    c.snrIdeal = {{100, 400}, {10, 20}};
    c.linearityDeviation = {{100, 200, 400}, {-0.4, 0.2, 0.1}};
    c.darkMean = {{0.001, 0.01, 0.02}, {64, 64.3, 64.7}};
    c.darkMeanFit = {33, 64, 0.001, 0.02};
    c.darkVariance = {{0.001, 0.01, 0.02}, {8.7, 8.8, 8.9}};
    c.darkVarianceFit = {10, 8.7, 0.001, 0.02};
    c.brightHorizontal = {{0, 0.25, 0.5}, {20, 9, 11}};
    c.brightVertical = {{0, 0.25, 0.5}, {18, 10, 12}};
    // Two awkward histograms: this one has a bin of 0, and the third list of dsnu is empty. The
    // chart test still expects an SVG for both.
    c.prnu = {{-1, 0, 1}, {3, 90, 0}, {2.5, 90, 2.5}};
    c.dsnu = {{-2, 0, 2}, {1, 95, 1}, {}};
    // B keeps these lists empty, which gives the page two charts without data to explain in words.
    if (channel.name == "R") {
      c.darkHorizontal = {{0, 0.25, 0.5}, {0.7, 3.1, 0.6}};
      c.darkVertical = {{0, 0.25, 0.5}, {0.5, 0.6, 0.7}};
      // The positions lie inside the 36 x 22 photosites, one of them in the very corner at 0, 0.
      channel.defects = {{4, 2, emva::Defect::Kind::kHot, 480},
                         {34, 20, emva::Defect::Kind::kDead, 12},
                         {0, 0, emva::Defect::Kind::kNoisy, 9.5}};
    } else {
      // Replaces the number from the loop with no value and a reason, which the page must show in
      // its place.
      channel.figures["QE"] = {std::nullopt, "fewer than 2 photon counts (<2 given)"};
    }
    results.channels.push_back(std::move(channel));
  }
  return results;
}

std::string Html(const emva::Results& results) {
  // EXPECT is used because ASSERT returns without a value, which a function returning a string
  // does not allow. After a failure the empty string makes the caller's searches fail as well.
  Result<std::string> html = EmvaReportHtml(results);
  EXPECT_TRUE(html.ok()) << html.error().message;
  return html.ok() ? html.value() : "";
}

// The row of the figures table that names `key`.
std::string FigureRow(const std::string& html, const std::string& key) {
  // The tags are part of the search, so a short key such as DR cannot match inside a longer one.
  // From there the search goes back to the start of the row and forward to its end.
  const std::size_t code = html.find("<code>" + key + "</code>");
  if (code == std::string::npos) return "";
  const std::size_t at = html.rfind("<tr>", code);
  return html.substr(at, html.find("</tr>", at) - at);
}

// The row that follows it, where a ratio is given again in dB or bits.
std::string NextRow(const std::string& html, const std::string& key, int skip) {
  // The search starts inside the named row, past its own <tr>, so the first step finds the row
  // after it. A skip of 0 returns that row, a skip of 1 the one after.
  std::size_t at = html.find("<code>" + key + "</code>");
  for (int i = 0; i <= skip && at != std::string::npos; ++i)
    at = html.find("<tr>", at + 1);
  if (at == std::string::npos) return "";
  return html.substr(at, html.find("</tr>", at) - at);
}

// The figures of the chart section titled `title`, one per channel.
std::vector<std::string> ChartFigures(const std::string& html, const std::string& title) {
  std::vector<std::string> figures;
  std::size_t at = html.find("<h3>" + title + "</h3>");
  if (at == std::string::npos) return figures;
  const std::size_t end = html.find("</section>", at);
  // When no figure is left, find returns npos, the largest value of its type, which is never below
  // end and so stops the loop. The bound also keeps out figures of later sections.
  while ((at = html.find("<figure>", at)) < end) {
    const std::size_t close = html.find("</figure>", at);
    figures.push_back(html.substr(at, close - at));
    at = close;
  }
  return figures;
}

// PLplot writes every character of an SVG text as a character reference;
// the words, for finding them.
std::string Words(const std::string& svg) {
  std::string words;
  for (std::size_t i = 0; i < svg.size(); ++i) {
    if (svg.compare(i, 3, "&#x") == 0) {
      // Reads the hexadecimal digits up to the semicolon: &#x41; gives 41, which is 65 or 'A'. The
      // index is then set to the semicolon and the loop steps past it.
      const std::size_t end = svg.find(';', i);
      const unsigned long code = std::stoul(svg.substr(i + 3, end - i - 3), nullptr, 16);
      // Codes from 128 up have no single-byte form here, so a question mark stands in for them;
      // the words the tests look for are plain ASCII.
      words += code < 128 ? static_cast<char>(code) : '?';
      i = end;
    } else {
      words += svg[i];
    }
  }
  return words;
}

TEST(EmvaReport, EveryFigureOfEveryChannelInItsRow) {
  const std::string html = Html(SmallResults());
  for (std::size_t i = 0; i < emva::kFigureRows.size(); ++i) {
    const std::string key(emva::kFigureRows[i].key);
    const std::string row = FigureRow(html, key);
    ASSERT_FALSE(row.empty()) << key;
    EXPECT_NE(row.find(std::string(emva::kFigureRows[i].quantity)), std::string::npos) << key;
    EXPECT_NE(row.find("<td class=unit>" + std::string(emva::kFigureRows[i].unit)),
              std::string::npos)
        << key;
    // These three do not carry the numbered values in both channels, so they are checked apart.
    if (key == "SNR_max" || key == "DR" || key == "QE") continue;
    const std::string r = "<td class=value>" + std::to_string(1000 + i) + "</td>";
    const std::string b = "<td class=value>" + std::to_string(2000 + i) + "</td>";
    // Searching for both cells as one string also proves their order, with R's cell directly
    // before B's.
    EXPECT_NE(row.find(r + b), std::string::npos) << key << ": " << row;
  }
  // The rows below the ratio convert it: 20 * log10(1024) is 60.206, shown as 60.21 dB, and
  // log2(1024) is 10 bits.
  EXPECT_NE(FigureRow(html, "SNR_max").find("1024"), std::string::npos);
  EXPECT_NE(NextRow(html, "SNR_max", 0).find(">dB</td><td class=value>60.21</td>"),
            std::string::npos);
  EXPECT_NE(NextRow(html, "SNR_max", 1).find(">bits</td><td class=value>10.00</td>"),
            std::string::npos);
  EXPECT_NE(NextRow(html, "DR", 0).find(">dB</td><td class=value>60.00</td>"), std::string::npos);
}

TEST(EmvaReport, AMissingFigureShowsItsNoteAndTextIsEscaped) {
  const std::string html = Html(SmallResults());
  const std::string qe = FigureRow(html, "QE");
  // QE is at place 2 in the table, so R shows 1002, and the cell right after it is B's, marked as
  // having no value.
  EXPECT_NE(qe.find("<td class=value>1002</td><td class=none>"), std::string::npos) << qe;
  EXPECT_NE(qe.find("fewer than 2 photon counts (&lt;2 given)"), std::string::npos) << qe;
  EXPECT_EQ(html.find("(<2"), std::string::npos);
  EXPECT_NE(html.find("<li>DSNU &amp; PRNU include the defects</li>"), std::string::npos);
  EXPECT_NE(html.find("12-bit samples, 36 × 22 photosites, pattern <code>rggb</code>"),
            std::string::npos);
  // Defects counted by kind: R has one of each, B none.
  for (const char* kind : {"hot", "dead", "noisy"})
    EXPECT_NE(html.find(std::string(kind) +
                        " photosites</th><td class=unit>count</td><td class=value>1</td><td "
                        "class=value>0</td>"),
              std::string::npos)
        << kind;
}

TEST(EmvaReport, EveryChartIsAnSvgOrSaysWhyNot) {
  const std::string html = Html(SmallResults());
  const std::vector<std::string> titles = {"Sensitivity",
                                           "Photon transfer",
                                           "Signal-to-noise ratio",
                                           "Linearity",
                                           "Dark signal",
                                           "Dark noise",
                                           "Spectrograms, dark",
                                           "Spectrograms, bright",
                                           "Dark signal non-uniformity",
                                           "Photo response non-uniformity",
                                           "Defective photosites"};
  // Counts the charts found under the known titles, 11 titles with 2 channels less the 2 empty
  // ones, 20 in all. The comparison after the loop then shows that the page has no SVG anywhere
  // else.
  std::size_t svgs = 0;
  for (const std::string& title : titles) {
    const std::vector<std::string> figures = ChartFigures(html, title);
    // ASSERT ends the test here if a section lacks a figure, so the indexing below, and the [0]
    // further down, have something to refer to.
    ASSERT_EQ(figures.size(), 2u) << title;
    for (std::size_t c = 0; c < 2; ++c) {
      const std::string& figure = figures[c];
      EXPECT_NE(figure.find(c == 0 ? "<figcaption>R<" : "<figcaption>B<"), std::string::npos);
      const bool empty =
          (title == "Spectrograms, dark" || title == "Defective photosites") && c == 1;
      if (empty) {
        EXPECT_NE(figure.find("<p class=empty>No "), std::string::npos) << title;
        EXPECT_EQ(figure.find("<svg"), std::string::npos) << title;
        continue;
      }
      ASSERT_EQ(Occurrences(figure, "<svg"), 1u) << title;
      EXPECT_EQ(Occurrences(figure, "</svg>"), 1u) << title;
      EXPECT_NE(figure.find("viewBox="), std::string::npos) << title;
      ++svgs;
    }
  }
  EXPECT_EQ(Occurrences(html, "<svg"), svgs);

  // What each chart must show besides the points, in its legend.
  const std::string photonTransfer = Words(ChartFigures(html, "Photon transfer")[0]);
  for (const char* entry : {"measured", "fit", "saturation", "fit range"})
    EXPECT_NE(photonTransfer.find(entry), std::string::npos) << entry;
  const std::string snr = Words(ChartFigures(html, "Signal-to-noise ratio")[0]);
  for (const char* entry : {"measured", "model", "ideal"})
    EXPECT_NE(snr.find(entry), std::string::npos) << entry;
  const std::string map = Words(ChartFigures(html, "Defective photosites")[0]);
  for (const char* entry : {"hot", "dead", "noisy"})
    EXPECT_NE(map.find(entry), std::string::npos) << entry;
}

TEST(EmvaReport, LoadsNothingFromOutside) {
  const std::string html = Html(SmallResults());
  // Looking for plain http also rules out an XML namespace address on the SVG elements, which SVG
  // placed inside an HTML page does not need.
  for (const char* reference : {"http", "src=", "href=", "<script", "@import", "<link"})
    EXPECT_EQ(html.find(reference), std::string::npos) << reference;
  // The charts' parts refer to each other by name, on the page itself; a
  // name that two charts gave a part would be taken from the first.
  EXPECT_EQ(Occurrences(html, "url("), Occurrences(html, "url(#"));
  std::set<std::string> names;
  for (std::size_t at = 0; (at = html.find(" id=\"", at)) != std::string::npos;) {
    // Steps over the five characters of the search text, the space included, to the first
    // character of the name.
    at += 5;
    const std::string name = html.substr(at, html.find('"', at) - at);
    // insert reports false in second when the name is already in the set, which marks a duplicate.
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  // Runs after all names are collected, because a reference may come before the part it names.
  for (std::size_t at = 0; (at = html.find("url(#", at)) != std::string::npos;) {
    at += 5;
    const std::string name = html.substr(at, html.find(')', at) - at);
    EXPECT_TRUE(names.count(name)) << name;
  }
}

TEST(WriteEmvaReport, PutsThePageInPlaceWhole) {
  TempDir dir;
  const emva::Results results = SmallResults();
  const std::string path = (dir / "report.html").string();
  Status written = WriteEmvaReport(results, path);
  ASSERT_TRUE(written.ok()) << written.error().message;
  const testing::Bytes bytes = testing::ReadFile(path);
  // The page is rendered a second time for the comparison, so this also requires the same results
  // to give the same bytes each time.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Html(results));
  // The report is the only entry, so no temporary file stays behind in the folder.
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"report.html"});
}

TEST(WriteEmvaReport, AFolderThatIsNotThereIsAnErrorAndNoFile) {
  TempDir dir;
  const std::string path = (dir / "missing" / "report.html").string();
  Status written = WriteEmvaReport(SmallResults(), path);
  ASSERT_FALSE(written.ok());
  // The message has to name the path, so that the user can tell which file could not be written.
  EXPECT_NE(written.error().message.find(path), std::string::npos) << written.error().message;
  EXPECT_TRUE(Listing(dir.path()).empty());
}

// Points a logarithmic axis cannot show are no points at all.
TEST(PlotSvg, ALogarithmicAxisHasNoPointsAtOrBelowZero) {
  Plot plot;
  plot.logY = true;
  // The x values are all usable, so y decides: 0 and -1 have no logarithm, and NAN is not a point
  // on either kind of axis.
  plot.curves.push_back({.x = {1, 2, 3}, .y = {0, -1, NAN}});
  EXPECT_FALSE(HasPoints(plot));
  plot.logY = false;
  EXPECT_TRUE(HasPoints(plot));
  // On the linear axis 0 and -1 counted, but values that are not finite still do not.
  plot.curves[0].y = {NAN, INFINITY, NAN};
  EXPECT_FALSE(HasPoints(plot));
}

// PLplot draws on one global stream: charts drawn from several threads at
// once must each come out as drawn alone.
TEST(PlotSvg, ChartsDrawnFromSeveralThreadsAreEachWhole) {
  std::vector<Plot> plots(4);
  // Each plot gets its own label and last y value, and every other one a logarithmic x axis, so
  // that parts mixed up between charts change the text.
  for (std::size_t i = 0; i < plots.size(); ++i) {
    plots[i].xLabel = "x" + std::to_string(i);
    plots[i].logX = i % 2 == 1;
    plots[i].curves.push_back({.x = {1, 10, 100},
                               .y = {1, 2, 3.0 + static_cast<double>(i)},
                               .style = PlotCurve::Style::kLine,
                               .label = "line"});
  }
  // Drawn one after another before a thread exists, to serve as the reference.
  std::vector<std::string> alone;
  for (const Plot& plot : plots) {
    Result<std::string> svg = PlotSvg(plot);
    ASSERT_TRUE(svg.ok()) << svg.error().message;
    alone.push_back(svg.value());
  }
  // Sized before the threads start: each thread writes only its own element, and the vector never
  // moves its elements meanwhile.
  std::vector<std::string> together(plots.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < plots.size(); ++i)
    threads.emplace_back([&, i] {
      // Repeating makes it likely that the threads' drawings overlap in time.
      for (int repeat = 0; repeat < 10; ++repeat) {
        Result<std::string> svg = PlotSvg(plots[i]);
        // An error message is stored in place of the chart, so it differs from the reference and
        // is printed by the comparison below.
        together[i] = svg.ok() ? svg.value() : svg.error().message;
      }
    });
  // All threads must have finished before their strings are read, and before plots and together go
  // out of scope.
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(together, alone);
  // Confirms that the plots really differ; if they were alike, charts swapped between threads
  // would go unnoticed.
  EXPECT_NE(alone[0], alone[1]);
}

}  // namespace
}  // namespace mirelva
