// A row added to the options table reaches the help, the manual page, the
// bash completion and the Python keywords with no code of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/command_line.h"
#include "tests/support/added_option.h"
#include "tests/support/files.h"

namespace mirelva::cli {
namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OptionsTable, AnAddedRowAppearsInEveryFrontEnd) {
  const std::vector<OptionRow> rows = testing::TableWithFrameGap();

  const std::string help = HelpText(rows);
  EXPECT_NE(help.find("  --frame-gap N        bytes between one frame and the next, 0..4096 (0)\n"),
            std::string::npos)
      << help;
  EXPECT_NE(CommandHelpText(Command::kSplit, rows).find("--frame-gap N"), std::string::npos);
  EXPECT_EQ(CommandHelpText(Command::kGuess, rows).find("--frame-gap"), std::string::npos);

  const std::string completion = BashCompletion(ReadText(MIRELVA_COMPLETION_TEMPLATE), rows);
  EXPECT_NE(completion.find(" --frame-gap"), std::string::npos);
  // It takes a number: offered nothing, and its value is not taken for a file.
  EXPECT_NE(completion.find("| --frame-gap)\n      COMPREPLY=()"), std::string::npos) << completion;

  // The Python module finds a keyword's row and checks its value so.
  const OptionRow* row = FindKeyword(rows, "frame_gap");
  ASSERT_NE(row, nullptr);
  RunOptions options;
  EXPECT_FALSE(ApplyOptions(options, std::vector<GivenOption>{{row, "64"}}));
  EXPECT_EQ(options.top, 64u);
  const std::optional<OptionError> refused =
      ApplyOptions(options, std::vector<GivenOption>{{row, "4097"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->option, "frame-gap");
  EXPECT_EQ(refused->message, "--frame-gap: '4097' is not a whole number in 0..4096");

  // The manual page is rendered from the help text.
  if (std::string(MIRELVA_HELP2MAN).empty()) GTEST_SKIP() << "help2man is not installed";
  testing::TempDir dir;
  std::ofstream(dir / "help.txt") << help;
  const std::string command = std::string(MIRELVA_CMAKE) + " -DHELP2MAN=" MIRELVA_HELP2MAN +
                              " -DHELP_FILE=" + (dir / "help.txt").string() +
                              " '-DVERSION_TEXT=mirelva-cli 1' -DSUMMARY=s -DSEE_ALSO=s" +
                              " -DOUTPUT=" + (dir / "page.1").string() +
                              " -P " MIRELVA_RENDER_MAN_PAGE;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_NE(ReadText(dir / "page.1").find("\\-\\-frame\\-gap"), std::string::npos);
}

}  // namespace
}  // namespace mirelva::cli
