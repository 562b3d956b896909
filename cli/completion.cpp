/*
 * Fills the placeholders of a bash completion script from the command and option tables. One pass
 * over the rows collects option names, the options that take a value, and a case branch for what
 * each value offers; the lists are then put into the script.
 */
#include <string>

#include "cli/command_line.h"

namespace mirelva::cli {
namespace {

void Replace(std::string& text, const std::string& key, const std::string& value) {
  // The search resumes after the inserted value, so a value that contains its own key cannot loop
  // forever.
  for (std::size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += value.size())
    text.replace(at, key.size(), value);
}

std::string Names(const OptionRow& row, const char* separator) {
  std::string names;
  if (row.shortName) names = std::string("-") + row.shortName + separator;
  return names + LongName(row);
}

// One branch of a bash case statement; the return stops the completion function once the value is
// handled.
std::string Case(const std::string& pattern, const std::string& action) {
  return "    " + pattern + ")\n      " + action + "\n      return\n      ;;\n";
}

}  // namespace

std::string BashCompletion(std::string script, std::span<const OptionRow> rows) {
  std::string options, commands, takesValue, cases, files, folders, free;
  const auto add = [](std::string& list, const std::string& item, const char* separator) {
    if (!list.empty()) list += separator;
    list += item;
  };
  for (const CommandName& c : CommandNames())
    add(commands, std::string(c.name), " ");
  // help is not in the command table, so it is added by hand.
  add(commands, "help", " ");
  for (const OptionRow& row : rows) {
    add(options, Names(row, " "), " ");
    if (!TakesValue(row)) continue;
    // Bash separates the alternatives of a case pattern with a bar, so either spelling of the
    // option matches.
    const std::string pattern = Names(row, " | ");
    add(takesValue, pattern, " | ");
    // A number with named values beside it offers the names.
    if (row.kind == OptionKind::kChoice ||
        (row.kind == OptionKind::kWhole && !row.choices.empty())) {
      // The choices stand inside single quotes in the script, so a choice must not contain one.
      cases += Case(pattern, "mapfile -t COMPREPLY < <(compgen -W '" + ShownChoices(row, " ") +
                                 "' -- \"$cur\")");
    } else if (row.kind == OptionKind::kPath) {
      add(row.folder ? folders : files, pattern, " | ");
    } else {
      add(free, pattern, " | ");
    }
  }
  if (!files.empty()) cases += Case(files, "_mirelva_cli_files \"$cur\"");
  if (!folders.empty()) cases += Case(folders, "_mirelva_cli_folders \"$cur\"");
  // A number or a list of numbers: nothing to offer.
  if (!free.empty()) cases += Case(free, "COMPREPLY=()");
  // Drops the newline of the last branch, leaving the line end to the script around the
  // placeholder.
  if (!cases.empty()) cases.pop_back();
  Replace(script, "@VALUE_CASES@", cases);
  Replace(script, "@OPTIONS@", options);
  Replace(script, "@COMMANDS@", commands);
  Replace(script, "@TAKES_VALUE@", takesValue);
  return script;
}

}  // namespace mirelva::cli
