/*
 * Runs the tool once and hands back its exit code and what it printed. The standard streams go
 * through files in a temporary folder, so the parent can wait for the child to end before it reads
 * anything, with no full pipe to block either side. The child sets up its folder, streams and
 * limits between fork and execv, then becomes the tool.
 */
#include "tests/support/run_cli.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/raw_encoder.h"

namespace mirelva::testing {
namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& args, const CliRunOptions& options) {
  TempDir io;
  const std::string in = (io / "in").string(), out = (io / "out").string(),
                    err = (io / "err").string();
  { std::ofstream(in, std::ios::binary) << options.input; }

  std::vector<char*> argv;
  std::string program = MIRELVA_CLI_PATH;
  argv.push_back(program.data());
  // execv wants writable char pointers, so the arguments are copied; argv points into the copies,
  // which must stay unchanged until the fork.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    dup2(open(in.c_str(), O_RDONLY), 0);
    if (options.closedOutput) {
      int ends[2];
      if (pipe(ends) != 0) _exit(127);
      close(ends[0]);
      dup2(ends[1], 1);
    } else {
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    }
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    // Limits survive execv and so bind the tool; they are set once the stream files are open.
    if (options.fileSizeLimit) {
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit) {
      const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (options.signal) {
    usleep(static_cast<useconds_t>(options.signal->after.count()));
    kill(pid, options.signal->number);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  CliRun run;
  // A death by signal reads as in a shell: SIGTERM, number 15, gives 143.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = Slurp(out);
  run.err = Slurp(err);
  return run;
}

}  // namespace mirelva::testing
