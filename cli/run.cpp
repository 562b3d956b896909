#include "cli/run.h"

#include <chrono>

#include "core/display_name.h"

namespace mirelva::cli {
namespace {

// One updating line on a terminal: "[3/20] scene.raw  1.2 s". Failures and
// warnings are printed on lines of their own whether or not it shows. Names
// go through DisplayName, so a row stays one line and nothing in a name
// reaches the terminal as a command.
class Reporter : public commands::RunObserver {
 public:
  Reporter(std::FILE* err, bool progress) : err_(err), progress_(progress) {}

  void Noted(const std::string& note) override {
    std::fprintf(err_, "mirelva-cli: warning: %s\n", DisplayName(note).c_str());
  }

  // Rows are reported as they finish, in list order, so the count is of
  // finished files whatever number of files are converted at once.
  void RowStarted(std::size_t /*row*/, std::size_t rowCount, const std::string& /*path*/) override {
    rowCount_ = rowCount;
  }

  void RowFinished(const RowOutcome& outcome) override {
    ++finished_;
    ShowProgress(outcome.path);
    if (outcome.state == RowState::kDone) return;
    ClearLine();
    std::fprintf(err_, "mirelva-cli: %s%s\n",
                 outcome.state == RowState::kWarning ? "warning: " : "",
                 DisplayName(Describe(outcome)).c_str());
  }

  void ClearLine() {
    if (!shown_) return;
    std::fputs("\r\033[K", err_);
    shown_ = false;
  }

 private:
  void ShowProgress(const std::string& path) {
    if (!progress_) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start_)
                             .count();
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::fprintf(err_, "\r\033[K[%zu/%zu] %s  %lld.%lld s", finished_, rowCount_,
                 DisplayName(name).c_str(), static_cast<long long>(elapsed / 1000),
                 static_cast<long long>(elapsed % 1000 / 100));
    std::fflush(err_);
    shown_ = true;
  }

  std::FILE* err_;
  bool progress_;
  bool shown_ = false;
  std::size_t finished_ = 0;
  std::size_t rowCount_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

int ExitStatusOf(const commands::RunReport& report) {
  if (report.refused) return kUsage;
  return report.failed > 0 || !report.failure.empty() ? kSomeFailed : kAllDone;
}

int Run(const Options& options, std::FILE* err, bool progress) {
  Reporter reporter(err, progress);
  const commands::RunReport report = commands::Run(options, &reporter);
  reporter.ClearLine();
  // The rows and the notes were printed as they came.
  if (report.refused)
    std::fprintf(err, "mirelva-cli: %s\n", DisplayName(report.refused->message).c_str());
  else if (report.rows.empty() && report.failure.empty())
    std::fprintf(err, "mirelva-cli: no files to convert\n");
  if (!report.failure.empty())
    std::fprintf(err, "mirelva-cli: %s\n", DisplayName(report.failure).c_str());
  return ExitStatusOf(report);
}

}  // namespace mirelva::cli
