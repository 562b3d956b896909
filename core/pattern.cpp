/*
 * Converts colour filter tiles between typed text, named patterns, tables of channel positions and
 * the Bayer orders of kCfaOrders, and decides which demosaic methods and DNG output a tile allows.
 * A tile is a width, a height and letters stored row by row, so position p lies in row p / width.
 * ParsePattern tries the names from NamedPatterns, then reads the text as rows, and builds a
 * Pattern only after its shape has been checked. PatternName goes the other way and falls back to
 * the typed rows. The Bayer and Quad lookups build each known order's tile and compare whole
 * patterns, and DemosaicTakes rests on them.
 */
#include "core/pattern.h"

#include <algorithm>
#include <cctype>

namespace mirelva {
namespace {

// Indexed by the channel numbers in CfaOrder::at. Numbers 1 and 2 both give 'G', so a tile alone
// does not tell the two greens apart; GreensSplit does that from their rows.
constexpr std::array<char, 4> kChannelLetters = {'R', 'G', 'G', 'B'};

bool RowHolds(const Pattern& pattern, std::size_t row, char letter) {
  for (std::size_t x = 0; x < pattern.width; ++x)
    if (pattern.At(row, x) == letter) return true;
  return false;
}

// Green split by the colour that shares its rows, or none when some row with
// green holds both red and blue or neither.
bool GreensSplit(const Pattern& pattern) {
  bool red = false, blue = false;
  for (std::size_t y = 0; y < pattern.height; ++y) {
    // Rows without green have no say in the split.
    if (!RowHolds(pattern, y, 'G')) continue;
    const bool r = RowHolds(pattern, y, 'R'), b = RowHolds(pattern, y, 'B');
    if (r == b) return false;
    red |= r;
    blue |= b;
  }
  // Both kinds of green row must occur. In RG/IB only row 0 holds green, beside red, so the result
  // is false and ChannelsOf keeps a single G.
  return red && blue;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

// The rows as read so far, for messages: "RG/GBB".
std::string AsRead(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) {
    if (!text.empty()) text += '/';
    text += row;
  }
  return text;
}

// The message shows the text as typed and also as understood, with spaces dropped and case raised:
// 'rg/g x' is read as 'RG/GX'.
Error NotAPattern(std::string_view text, const std::vector<std::string>& rows,
                  const std::string& why) {
  return Error{Quoted(text) + " is not a colour filter pattern: " + why + " (read as " +
               Quoted(AsRead(rows)) + ")"};
}

}  // namespace

// Lists the channels in the fixed order R, Gr and Gb (or G), B, I, W, leaving out those with no
// photosite. RG/GB gives R at 0, Gr at 1, Gb at 2 and B at 3.
std::vector<PatternChannel> ChannelsOf(const Pattern& pattern) {
  const bool split = GreensSplit(pattern);
  std::vector<PatternChannel> channels;
  // `keep` receives the row of a position, which is how the two greens, sharing one letter, are
  // told apart.
  auto add = [&](std::string name, char letter, auto keep) {
    PatternChannel channel{std::move(name), letter, {}};
    for (std::size_t p = 0; p < pattern.size(); ++p)
      if (pattern.letters[p] == letter && keep(p / pattern.width))
        channel.positions.push_back(static_cast<std::uint8_t>(p));
    if (!channel.positions.empty()) channels.push_back(std::move(channel));
  };
  const auto any = [](std::size_t) { return true; };
  add("R", 'R', any);
  if (split) {
    add("Gr", 'G', [&](std::size_t y) { return RowHolds(pattern, y, 'R'); });
    add("Gb", 'G', [&](std::size_t y) { return RowHolds(pattern, y, 'B'); });
  } else {
    add("G", 'G', any);
  }
  add("B", 'B', any);
  add("I", 'I', any);
  add("W", 'W', any);
  return channels;
}

bool IsMonochrome(const Pattern& pattern) {
  // Looks only at the tile's own size() letters; what the array holds beyond them does not count.
  return std::all_of(pattern.letters.begin(), pattern.letters.begin() + pattern.size(),
                     [](char c) { return c == 'W'; });
}

Pattern PatternOf(const CfaOrder& order) {
  Pattern pattern;
  pattern.width = pattern.height = 2;
  for (std::size_t p = 0; p < 4; ++p)
    pattern.letters[p] = kChannelLetters[order.at[p]];
  return pattern;
}

// The pointer refers to the entry in kCfaOrders itself, not to a copy; null means the tile is no
// 2x2 Bayer order.
const CfaOrder* BayerOrderOf(const Pattern& pattern) {
  for (const CfaOrder& order : kCfaOrders)
    if (PatternOf(order) == pattern) return &order;
  return nullptr;
}

// Each Bayer cell becomes a 2x2 block of one colour. Halving the coordinates finds the cell: y =
// 1, x = 2 gives index 0 * 2 + 1 = 1, y = 3, x = 0 gives 2.
Pattern QuadPatternOf(const CfaOrder& order) {
  Pattern pattern;
  pattern.width = pattern.height = 4;
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 4; ++x)
      pattern.letters[y * 4 + x] = kChannelLetters[order.at[(y / 2) * 2 + x / 2]];
  return pattern;
}

const CfaOrder* QuadOrderOf(const Pattern& pattern) {
  for (const CfaOrder& order : kCfaOrders)
    if (QuadPatternOf(order) == pattern) return &order;
  return nullptr;
}

// A known Bayer order wins over `tile`, which counts only when FindCfaOrder has no entry for
// `cfa`.
Pattern PatternOf(CfaPattern cfa, const Pattern& tile) {
  if (const CfaOrder* order = FindCfaOrder(cfa)) return PatternOf(*order);
  return tile;
}

std::string TypedForm(const Pattern& pattern) {
  std::string text;
  for (std::size_t y = 0; y < pattern.height; ++y) {
    if (y > 0) text += '/';
    text.append(&pattern.letters[y * pattern.width], pattern.width);
  }
  return text;
}

// The first equal entry of NamedPatterns gives the name; a tile without one is spelled out in
// rows.
std::string PatternName(const Pattern& pattern) {
  for (const NamedPattern& named : NamedPatterns())
    if (named.pattern == pattern) return named.name;
  return TypedForm(pattern);
}

// Cells and bilinear take every pattern, mhc only a 2x2 Bayer order and binned only a Quad one. A
// refusal also lists what the pattern does take.
Status DemosaicTakes(const Pattern& pattern, Demosaic method) {
  const bool bayer = BayerOrderOf(pattern) != nullptr;
  const bool quad = QuadOrderOf(pattern) != nullptr;
  if ((method == Demosaic::kMhc && bayer) || (method == Demosaic::kBinned && quad) ||
      method == Demosaic::kCells || method == Demosaic::kBilinear)
    return Ok();
  const std::string takes = "the pattern " + PatternName(pattern) + " takes cells" +
                            (bayer  ? ", bilinear or mhc"
                             : quad ? ", bilinear or binned"
                                    : " or bilinear");
  if (method == Demosaic::kMhc) return Error{"mhc needs a 2x2 Bayer order; " + takes};
  // Whatever is refused and is not mhc is worded as binned here, so a further method needs its own
  // branch above.
  return Error{"binned needs a Quad Bayer order; " + takes};
}

Status DngCarries(const Pattern& pattern) {
  // This has to come before the letter check, which would refuse the 'W' of a monochrome tile.
  // White mixed with colours is still refused.
  if (IsMonochrome(pattern)) return Ok();
  for (std::size_t p = 0; p < pattern.size(); ++p)
    if (std::string_view("RGB").find(pattern.letters[p]) == std::string_view::npos)
      return Error{"a DNG cannot carry the pattern " + TypedForm(pattern) +
                   ": its colour filters are red, green and blue only, and " +
                   std::string(1, pattern.letters[p]) + " photosites have no colour code"};
  return Ok();
}

std::vector<NamedPattern> NamedPatterns() {
  std::vector<NamedPattern> named;
  for (const CfaOrder& order : kCfaOrders)
    named.push_back({std::string(order.name), PatternOf(order)});
  named.push_back({"mono", Pattern{}});
  for (const CfaOrder& order : kCfaOrders)
    named.push_back({"quad-" + std::string(order.name), QuadPatternOf(order)});
  return named;
}

// Tells a tile from a mistyped name, to choose the error. A slash is enough, even beside unknown
// letters, so that ParsePattern can name the faulty row. Without one, every character but spaces
// must be a pattern letter, and at least one must be there.
bool WrittenAsTile(std::string_view text) {
  if (text.find('/') != std::string_view::npos) return true;
  bool letters = false;
  for (char c : text) {
    if (c == ' ') continue;
    if (kPatternLetters.find(c) == std::string_view::npos) return false;
    letters = true;
  }
  return letters;
}

Result<Pattern> ParsePattern(std::string_view text) {
  for (const NamedPattern& named : NamedPatterns()) {
    std::string upper = named.name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // A name matches as listed or wholly in capitals: "mono" and "MONO", but not "Mono".
    if (text == named.name || text == upper) return named.pattern;
  }
  if (!WrittenAsTile(text))
    return Error{Quoted(text) +
                 " is neither a named pattern nor rows of R, G, B, I, W joined by /"};

  // Starts with one open row, and each slash opens another, so "RG/GB/" has an empty third row,
  // reported below as missing.
  std::vector<std::string> rows(1);
  for (char c : text) {
    if (c == ' ') continue;
    if (c == '/') {
      rows.emplace_back();
      continue;
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Added before the check so that the refusal's "read as" text includes the unknown letter.
    rows.back() += upper;
    if (kPatternLetters.find(upper) == std::string_view::npos)
      return NotAPattern(text, rows,
                         "unknown letter " + Quoted(std::string(1, c)) + " in row " +
                             std::to_string(rows.size()) + "; the letters are R, G, B, I and W");
  }
  // Letters written without '/' are a square tile row by row when their
  // count is a square ("RGIB" is RG/IB), else one row.
  if (rows.size() == 1) {
    // A copy, since rows.assign overwrites the row it is cut from.
    const std::string all = rows[0];
    std::size_t side = 1;
    // Stops at the smallest side whose square reaches the count: 4 letters give 2 and split into
    // two rows, while 3 also give 2 but 2 * 2 is not 3, so "RGB" stays one row.
    while (side * side < all.size())
      ++side;
    if (side > 1 && side * side == all.size() && side <= kMaxTileSide) {
      rows.assign(side, "");
      for (std::size_t y = 0; y < side; ++y)
        rows[y] = all.substr(y * side, side);
    }
  }
  // Comes before the length comparison, which a lone "/" would pass with two rows of equal length
  // 0, leaving a tile of width 0.
  for (std::size_t y = 0; y < rows.size(); ++y)
    if (rows[y].empty())
      return NotAPattern(text, rows, "row " + std::to_string(y + 1) + " is missing");
  for (std::size_t y = 1; y < rows.size(); ++y)
    if (rows[y].size() != rows[0].size())
      return NotAPattern(text, rows,
                         "row " + std::to_string(y + 1) + " has " + std::to_string(rows[y].size()) +
                             " letters, row 1 has " + std::to_string(rows[0].size()));
  // Bounds both sides before they are narrowed to eight bits and the letters are copied.
  if (rows.size() > kMaxTileSide || rows[0].size() > kMaxTileSide)
    return NotAPattern(text, rows,
                       "a tile of " + std::to_string(rows[0].size()) + "x" +
                           std::to_string(rows.size()) + " is larger than 8x8");
  Pattern pattern;
  pattern.width = static_cast<std::uint8_t>(rows[0].size());
  pattern.height = static_cast<std::uint8_t>(rows.size());
  // Clears the default tile's letters, so that the entries past this tile are 0 whatever its size.
  pattern.letters.fill(0);
  for (std::size_t y = 0; y < rows.size(); ++y)
    std::copy(rows[y].begin(), rows[y].end(), pattern.letters.begin() + y * pattern.width);
  // Every tile of white photosites is the one of a monochrome sensor.
  if (IsMonochrome(pattern)) return Pattern{};
  return pattern;
}

}  // namespace mirelva
