/*
 * Ranks the raw layouts that could fit each file and prints them as text or JSON. Normally each
 * file is guessed and printed by itself; with sameLayout the candidates of all files are gathered
 * first and pooled into one ranking, followed by the files that disagree with it. A file that
 * fails is named on err and the loop goes on, so the others still get their answer.
 */
#include "cli/guess_command.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "analysis/pooling.h"
#include "cli/run.h"

namespace mirelva::cli {

analysis::LayoutHints HintsOf(const Options& options) {
  return analysis::HintsOf(options);
}

namespace {

// Candidates each file offers the pool: enough that a layout second in one
// file still counts there.
constexpr std::size_t kPooledPerFile = 20;

int RunPooled(const Options& options, const analysis::LayoutHints& hints, std::FILE* out,
              std::FILE* err) {
  // Both lists get one entry per file, in the order of options.files, so one index serves all
  // three.
  std::vector<std::vector<analysis::LayoutCandidate>> perFile;
  std::vector<std::string> errors;
  int status = kAllDone;
  for (const std::string& path : options.files) {
    // Asks for at least 20 candidates whatever is printed: top 5 asks for 20, top 50 asks for 50.
    // The cut to top comes when pooling.
    Result<std::vector<analysis::LayoutCandidate>> guessed =
        analysis::GuessFileLayouts(path, std::max<std::size_t>(options.top, kPooledPerFile), hints);
    if (!guessed) {
      std::fprintf(err, "mirelva-cli: %s: %s\n", path.c_str(), guessed.error().message.c_str());
      status = kSomeFailed;
      errors.push_back(guessed.error().message);
      // The empty entry holds the failed file's place; without it later indexes would point at the
      // wrong path.
      perFile.emplace_back();
      continue;
    }
    errors.emplace_back();
    perFile.push_back(std::move(guessed.value()));
  }
  const analysis::PooledGuess pooled = analysis::PoolCandidates(perFile, options.top);
  std::vector<commands::Disagreement> disagreeing;
  // A file with no candidates shows its error text instead of a layout, which is empty if the file
  // was read but nothing fitted.
  for (std::size_t f : pooled.disagreeing) {
    disagreeing.push_back({options.files[f], perFile[f].empty()
                                                 ? errors[f]
                                                 : commands::OptionsText(perFile[f].front())});
  }
  if (options.json) {
    std::fprintf(out, "%s\n",
                 commands::PooledGuessJson(options.files, pooled.candidates, disagreeing).c_str());
  } else {
    std::fputs(
        commands::PlainLines(std::to_string(options.files.size()) + " files", pooled.candidates)
            .c_str(),
        out);
    for (const commands::Disagreement& d : disagreeing)
      std::fprintf(out, "%s\tdisagrees\t%s\n", d.path.c_str(), d.own.c_str());
  }
  // An empty ranking counts as failure even when every file was read.
  if (pooled.candidates.empty()) return kSomeFailed;
  return status;
}

}  // namespace

int RunGuess(const Options& options, std::FILE* out, std::FILE* err) {
  const analysis::LayoutHints hints = HintsOf(options);
  if (options.sameLayout) return RunPooled(options, hints, out, err);
  int status = kAllDone;
  for (const std::string& path : options.files) {
    Result<std::vector<analysis::LayoutCandidate>> guessed =
        analysis::GuessFileLayouts(path, options.top, hints);
    if (!guessed) {
      std::fprintf(err, "mirelva-cli: %s: %s\n", path.c_str(), guessed.error().message.c_str());
      // JSON output gets an object for the failed file too, so a reader of out finds one line per
      // file.
      if (options.json)
        std::fprintf(out, "%s\n", commands::GuessErrorJson(path, guessed.error().message).c_str());
      status = kSomeFailed;
      continue;
    }
    if (options.json) {
      // With an error code file_size does not throw; if the size cannot be had, 0 is printed and
      // the guess still stands.
      std::error_code ignored;
      const std::uintmax_t size = std::filesystem::file_size(path, ignored);
      std::fprintf(out, "%s\n", GuessJson(path, ignored ? 0 : size, guessed.value()).c_str());
    } else {
      std::fputs(PlainLines(path, guessed.value()).c_str(), out);
    }
  }
  return status;
}

}  // namespace mirelva::cli
