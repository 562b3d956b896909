#include "core/option_help.h"

namespace mirelva {
namespace {

// Help lines are broken before this column.
constexpr std::size_t kColumns = 90;

}  // namespace

// "  --width N            samples per row, 2..65504 (2528)"
std::string OptionHelpLine(const OptionRow& row) {
  std::string line = "  ";
  if (row.shortName) line += std::string("-") + row.shortName + ", ";
  line += LongName(row);
  if (row.kind == OptionKind::kChoice)
    line += " " + ShownChoices(row, "|");
  else if (TakesValue(row))
    line += " " + std::string(row.valueName);
  line += line.size() < 23 ? std::string(23 - line.size(), ' ') : std::string(3, ' ');
  std::string help(row.help);
  if (!row.unit.empty()) help += " " + std::string(row.unit);
  if (row.kind == OptionKind::kWhole || (row.kind == OptionKind::kList && !row.repeatable))
    help += std::string(row.kind == OptionKind::kList ? ", each " : ", ") +
            std::to_string(row.min) + ".." + std::to_string(row.max);
  if (row.kind == OptionKind::kWhole && !row.choices.empty())
    help += " or " + ShownChoices(row, ", ");
  if (!row.start.empty()) help += " (" + row.start + ")";
  // Words go on while the line stays within 90 columns; the help's further
  // lines start under its first.
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < help.size();) {
    std::size_t end = help.find(' ', at);
    if (end == std::string::npos) end = help.size();
    const bool first = line.size() == lineStart || line.back() == ' ';
    if (!first && line.size() - lineStart + (end - at) + 1 > kColumns) {
      line += "\n" + std::string(23, ' ');
      lineStart = line.size() - 23;
    } else if (!first) {
      line += ' ';
    }
    line.append(help, at, end - at);
    at = end + 1;
  }
  return line + "\n";
}

}  // namespace mirelva
