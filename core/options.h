// The one table of options. Each row is one setting: its name, the kind of
// value it takes with the range or spellings it accepts, its default, one
// line of help, the commands it is for, and how a checked value sets the
// typed run settings. The command line's parser and help, the manual page,
// the bash completion, the Python keywords and the viewer's settings panel
// all read these rows, so a setting added here appears in each of them.
//
// Errors are values that name the row they are about; no front end reads
// an option's name back out of a message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_options.h"

namespace mirelva {

enum class OptionKind : std::uint8_t {
  kWhole,   // a whole number in [min, max], or one of `choices`, named values
  kChoice,  // one of `choices`, by any of its spellings, or what `parse` takes
  kFlag,    // given or not; it takes no value
  kList,    // `count` whole numbers in [min, max], joined by commas ("R,G,B")
  kPath,    // a file or folder, taken as given
  kText,    // anything else, read by the row's `parse`
};

// The commands an option is for, one bit per Command.
using CommandSet = std::uint16_t;

constexpr CommandSet CommandBit(Command command) {
  return static_cast<CommandSet>(1u << static_cast<unsigned>(command));
}
inline constexpr CommandSet kConversions = CommandBit(Command::kBmp) | CommandBit(Command::kSplit) |
                                           CommandBit(Command::kRaw) | CommandBit(Command::kVa) |
                                           CommandBit(Command::kDng);
// The commands that decode files with the layout options.
inline constexpr CommandSet kDecoding = kConversions | CommandBit(Command::kStats);
// The commands that read frames of files in a layout: the decoding ones,
// and stack and emva, which keep the samples as recorded.
inline constexpr CommandSet kReading =
    kDecoding | CommandBit(Command::kStack) | CommandBit(Command::kEmva);
inline constexpr CommandSet kEveryCommand = kReading | CommandBit(Command::kGuess);

struct CommandName {
  Command command;
  std::string_view name;
  std::string_view summary;  // one line, for the help
};

// In the order the help lists them.
std::span<const CommandName> CommandNames();

std::optional<Command> FindCommand(std::string_view name);

std::string_view NameOf(Command command);

struct OptionChoice {
  std::string_view spelling;
  std::int64_t value;
  bool shown = true;  // false: accepted, but neither offered nor listed (an alias)
};

// A value once checked: a number for whole numbers, choices and flags (1),
// the items of a list, the text of paths and texts.
struct OptionValue {
  std::int64_t number = 0;
  std::vector<std::int64_t> numbers;
  std::string text;
};

struct OptionRow {
  std::string_view name = {};  // without dashes: "out-depth" is --out-depth
  char shortName = 0;          // 'j' for -j; 0 for none
  OptionKind kind = OptionKind::kWhole;
  std::string_view valueName = {};  // as the help names the value: "N", "R,G,B", "FILE.amp"
  std::int64_t min = 0;             // whole numbers and each item of a list
  std::int64_t max = 0;
  // A choice's spellings; for a whole number, words it takes beside numbers.
  std::span<const OptionChoice> choices = {};
  unsigned count = 0;             // items of a list
  std::string start = {};         // the default, as the help shows it
  std::string_view unit = {};     // of the number, when the help does not say it: "in sample units"
  std::string_view help = {};     // one line, without the default
  CommandSet commands = 0;        // the commands it means something to
  CommandSet accepts = 0;         // given to a command beyond these, it is refused;
                                  // 0: the same as `commands`
  std::string_view refusal = {};  // why the others refuse it; empty: "is for the bmp command"
  bool repeatable = false;        // each occurrence adds one value ("--window" twice)
  // Repeatable, and one occurrence takes every value up to the next option
  // ("--dark a.raw b.raw").
  bool several = false;
  // Given after its command's name and bound to its commands alone, so that
  // it may share its name with a row of the other commands: emva's --dark
  // names its dark images, the other commands' a master dark.
  bool scoped = false;
  bool folder = false;                // kPath: a folder to write into, not a file
  bool keyword = true;                // a keyword of the Python module
  std::string_view keywordName = {};  // when not the name with '_' for '-'
  // kText, and kChoice beyond its choices: why `text` is not a value, empty
  // when it is one, `value` then set.
  std::string (*parse)(std::string_view text, OptionValue& value) = nullptr;
  // Puts a checked value into the run settings; null for what a front end
  // answers itself (--help, --version).
  void (*set)(RunOptions& options, const OptionValue& value) = nullptr;
  // The value `options` hold, as the option spells it; null for the options
  // no settings panel shows.
  std::string (*get)(const RunOptions& options) = nullptr;
  // A settings panel's name for it; empty for the options no panel shows
  // (the files, the outputs and the way of running).
  std::string_view label = {};
  // A choice that also takes typed values: the further values a panel
  // offers beside the shown choices (the named patterns); null for none.
  std::vector<std::string> (*offered)() = nullptr;
};

// The options every front end reads, in the order the help lists them.
std::span<const OptionRow> OptionTable();

// Rows by name ("out-depth"), short name ('j') or Python keyword ("out_depth").
const OptionRow* FindOption(std::span<const OptionRow> rows, std::string_view name);
const OptionRow* FindShortOption(std::span<const OptionRow> rows, char shortName);
const OptionRow* FindKeyword(std::span<const OptionRow> rows, std::string_view keyword);
// The row of `command` of that keyword when there is one (emva's "dark"),
// otherwise the first.
const OptionRow* FindKeyword(std::span<const OptionRow> rows, std::string_view keyword,
                             Command command);
std::string KeywordOf(const OptionRow& row);
// "--out-depth", as the command line spells the row.
std::string LongName(const OptionRow& row);
// The spellings a choice offers, joined by `separator`: "8|12|16".
std::string ShownChoices(const OptionRow& row, std::string_view separator);
// Whether the row takes a value after its name.
constexpr bool TakesValue(const OptionRow& row) {
  return row.kind != OptionKind::kFlag;
}
constexpr CommandSet AcceptedBy(const OptionRow& row) {
  return row.accepts ? row.accepts : row.commands;
}

// A refused value or combination, by the row it is about.
struct OptionError {
  std::string option;   // the row's name ("width"); empty when no option is at fault
  std::string value;    // the text given, as given
  std::string message;  // one line that names the option, as every front end shows it
};

// The refusal of a command that is not one of the batch's ("convert").
OptionError UnknownCommand(std::string_view name);

// Why `text` is not a value of `row`, in words that follow "--name: "; empty
// when it is one, and `value` then holds it.
std::string ValueProblem(const OptionRow& row, std::string_view text, OptionValue& value);

// "'text' is not a whole number in min..max", as a refusal words it.
std::string NotWholeNumber(std::string_view text, std::int64_t min, std::int64_t max);

// One option as given: its row and its text (empty for a flag).
struct GivenOption {
  const OptionRow* row;
  std::string text;
};

// Fills `options` (its command already set) from the options given, then
// checks what no single value shows: options the command refuses, and
// values that only go together with others (a layout and its width, DNG
// levels and the depth, windows and the grid). The first fault is returned.
std::optional<OptionError> ApplyOptions(RunOptions& options, std::span<const GivenOption> given);

}  // namespace mirelva
