#include "args/arguments.h"

#include <CLI/CLI.hpp>

#include <deque>
#include <functional>
#include <vector>

#include "core/display_name.h"

namespace mirelva::args {
namespace {

// The options of the table on one CLI11 app, each collecting its texts.
class Bound {
 public:
  // A scoped row is bound on each of its commands' own parsers, which
  // `commandApp` gives (none: the row is left out); the others on `app`.
  Bound(CLI::App& app, std::span<const OptionRow> rows,
        const std::function<CLI::App*(Command)>& commandApp = {}) {
    for (const OptionRow& row : rows) {
      if (!row.scoped) {
        Bind(app, row);
        continue;
      }
      for (const CommandName& c : CommandNames())
        if (commandApp && (row.commands & CommandBit(c.command)))
          if (CLI::App* own = commandApp(c.command)) Bind(*own, row);
    }
  }

  bool Given(std::string_view name) const {
    for (const Slot& slot : slots_)
      if (slot.row->name == name) return slot.option->count() > 0;
    return false;
  }

  // The options given, in the table's order; a repeated one once per value.
  std::vector<GivenOption> Taken() const {
    std::vector<GivenOption> given;
    for (const Slot& slot : slots_) {
      if (slot.option->count() == 0 || !slot.row->set) continue;
      if (slot.row->kind == OptionKind::kFlag) {
        given.push_back({slot.row, {}});
      } else if (slot.row->repeatable || slot.row->several) {
        for (const std::string& text : slot.texts)
          given.push_back({slot.row, text});
      } else {
        given.push_back({slot.row, slot.text});
      }
    }
    return given;
  }

 private:
  void Bind(CLI::App& app, const OptionRow& row) {
    std::string names = LongName(row);
    if (row.shortName) names = std::string("-") + row.shortName + "," + names;
    Slot& slot = slots_.emplace_back();
    slot.row = &row;
    if (row.kind == OptionKind::kFlag) {
      slot.option = app.add_flag(names);
      return;
    }
    // One value per occurrence, so that files may follow a repeated option;
    // a row of several takes every value up to the next option.
    slot.option = row.repeatable || row.several
                      ? app.add_option(names, slot.texts)->allow_extra_args(row.several)
                      : app.add_option(names, slot.text);
    slot.option->check(CLI::Validator(
        [&row](const std::string& text) {
          OptionValue value;
          return ValueProblem(row, text, value);
        },
        std::string(row.valueName)));
  }

  struct Slot {
    const OptionRow* row = nullptr;
    CLI::Option* option = nullptr;
    std::string text;
    std::vector<std::string> texts;
  };
  std::deque<Slot> slots_;  // CLI11 keeps pointers into each slot
};

Parsed UsageError(std::string message, std::string option = {}, std::string value = {}) {
  Parsed parsed;
  parsed.kind = Parsed::Kind::kUsageError;
  parsed.error = {std::move(option), std::move(value), DisplayName(message)};
  return parsed;
}

// Parses `args` into `app`. Values are checked once every argument is read,
// so asking for help or the version is answered whatever the other values
// are; any other fault is a usage error.
std::optional<Parsed> Run(CLI::App& app, std::span<const std::string> args, const Bound& bound) {
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const bool checkingValues = dynamic_cast<const CLI::ValidationError*>(&e) != nullptr;
    if (!checkingValues || (!bound.Given("help") && !bound.Given("version")))
      return UsageError(e.what());
  }
  Parsed parsed;
  if (bound.Given("help")) {
    parsed.kind = Parsed::Kind::kHelp;
    return parsed;
  }
  if (bound.Given("version")) {
    parsed.kind = Parsed::Kind::kVersion;
    return parsed;
  }
  return std::nullopt;
}

Parsed Take(Parsed parsed, const Bound& bound) {
  const std::vector<GivenOption> given = bound.Taken();
  if (std::optional<OptionError> error = ApplyOptions(parsed.options, given))
    return UsageError(error->message, error->option, error->value);
  return parsed;
}

constexpr char kCommandList[] = "bmp, split, raw, va, dng or stats";

}  // namespace

Parsed ParseCommandLine(std::span<const std::string> args, std::span<const OptionRow> rows) {
  CLI::App app("mirelva-cli");
  app.set_help_flag();
  app.allow_windows_style_options(false);
  // One command; a word after it that names another is one of its files.
  app.require_subcommand(0, 1);
  std::vector<std::string> stray;  // words before any command
  app.add_option("command", stray);

  struct Sub {
    CLI::App* app;
    Command command;
    std::vector<std::string> files;
  };
  std::deque<Sub> subs;
  for (const CommandName& c : CommandNames()) {
    Sub& sub = subs.emplace_back(Sub{app.add_subcommand(std::string(c.name)), c.command, {}});
    // Options are the main parser's, given before or after the command.
    sub.app->fallthrough();
    sub.app->set_help_flag();
    sub.app->add_option("files", sub.files);
  }
  Bound bound(app, rows, [&subs](Command command) {
    for (Sub& sub : subs)
      if (sub.command == command) return sub.app;
    return static_cast<CLI::App*>(nullptr);
  });
  CLI::App* help = app.add_subcommand("help");
  help->fallthrough();
  help->set_help_flag();
  std::vector<std::string> topics;
  help->add_option("command", topics);

  if (std::optional<Parsed> answered = Run(app, args, bound)) {
    if (answered->kind == Parsed::Kind::kHelp)
      for (const Sub& sub : subs)
        if (sub.app->parsed()) answered->helpFor = sub.command;
    return *answered;
  }
  if (!stray.empty()) return UsageError(UnknownCommand(stray.front()).message);
  if (help->parsed()) {
    Parsed parsed;
    parsed.kind = Parsed::Kind::kHelp;
    if (topics.empty()) return parsed;
    parsed.helpFor = FindCommand(topics.front());
    if (!parsed.helpFor)
      return UsageError("unknown command '" + topics.front() +
                        "' (expected bmp, split, raw, va, dng, stats or guess)");
    return parsed;
  }
  const Sub* chosen = nullptr;
  for (const Sub& sub : subs)
    if (sub.app->parsed()) chosen = &sub;
  if (!chosen) return UsageError(std::string("no command given (") + kCommandList + ")");

  Parsed parsed;
  parsed.options.command = chosen->command;
  parsed.options.files = chosen->files;
  parsed = Take(std::move(parsed), bound);
  if (parsed.kind == Parsed::Kind::kRun && parsed.options.files.empty() &&
      parsed.options.listFile.empty() && parsed.options.darkImages.empty() &&
      parsed.options.brightImages.empty())
    return UsageError("no input files given");
  return parsed;
}

Parsed ParseViewerLine(std::span<const std::string> args, std::span<const OptionRow> rows) {
  CLI::App app("mirelva-view");
  app.set_help_flag();
  app.allow_windows_style_options(false);
  Bound bound(app, rows);
  std::vector<std::string> files;
  app.add_option("files", files);
  if (std::optional<Parsed> answered = Run(app, args, bound)) return *answered;
  Parsed parsed;
  // The window shows what the colour preview paints, so it takes its options.
  parsed.options.command = Command::kBmp;
  parsed.options.files = files;
  return Take(std::move(parsed), bound);
}

}  // namespace mirelva::args
