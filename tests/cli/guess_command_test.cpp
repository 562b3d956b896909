/*
 * Checks how guessed raw layouts are printed and how the guess command behaves as a whole. The
 * formatting tests pass hand-built candidates straight to OptionsText, PlainLines and GuessJson,
 * so no file is read and the expected text is exact. The command tests encode a generated scene
 * with known geometry into a temporary directory, run the command line there through RunCli, and
 * compare exit code, output and error text with that geometry. Exit code 0 goes with a full
 * answer, 1 with a file that failed and 2 with wrong usage. Files have to be written before the
 * run that names them, and a failed run is asserted first because later lines parse its output.
 */
#include "cli/guess_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/bayer_scene.h"
#include "tests/support/raw_encoder.h"
#include "tests/support/run_cli.h"

namespace mirelva::cli {
namespace {

using analysis::LayoutCandidate;
using mirelva::testing::CliRunOptions;
using mirelva::testing::RunCli;
using mirelva::testing::TempDir;
using Json = nlohmann::ordered_json;

// Lines compare as JSON values: key order, numbers, strings and literals,
// not spacing.
Json Parsed(const std::string& line) {
  return Json::parse(line);
}

// One row of the format table: a candidate and the two texts it must give. The json member holds
// just the keys that vary between rows; the test adds the constant ones itself.
struct FormatCase {
  std::string name;
  LayoutCandidate candidate;
  std::string options;
  std::string json;  // the candidate's object in the JSON line
};

class GuessFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Checks the three printers against one another. The plain line takes its score from the JSON
// text: the key with its colon and space is 9 characters long, and the next 5 are the score with
// three decimals, such as 0.457. A score of 10 or more would not fit that cut.
TEST_P(GuessFormatTest, PrintsTheOptionsThatReproduceTheLayout) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(OptionsText(c.candidate), c.options);
  // No levels and no sign for red against blue: empty levels, undecided.
  EXPECT_EQ(PlainLines("cap.raw", {c.candidate}),
            "cap.raw\t" + c.json.substr(c.json.find("\"score\": ") + 9, 5) + "\t" + c.options +
                "\t\tred/blue undecided\n");
  const Json given = Parsed(c.json);
  // Rebuilds the object key by key instead of appending at the end, because ordered_json keeps
  // insertion order and two objects with the same keys in another order compare unequal.
  Json expected = Json::object();
  for (const auto& [key, value] : given.items()) {
    expected[key] = value;
    // The kind belongs directly after cfa. The table's candidates leave the kind at its default,
    // which prints as bayer.
    if (key == "cfa") expected["pattern_kind"] = "bayer";
    if (key == "score") expected["layout_score"] = 0;
    // The remaining keys follow options, so other keys skip them. Their values are those of a
    // candidate with no levels set: null for both levels, empty option text and zero confidence.
    if (key != "options") continue;
    expected["black"] = nullptr;
    expected["white"] = nullptr;
    expected["level_options"] = "";
    expected["order_confidence"] = 0;
  }
  // The size 123 fits none of the layouts on purpose of the comparison alone: it has to come out
  // as given, not be computed from the candidate.
  EXPECT_EQ(Parsed(GuessJson("cap.raw", 123, {c.candidate})),
            Json({{"file", "cap.raw"}, {"bytes", 123}, {"candidates", Json::array({expected})}}));
}

// Monochrome, Quad Bayer and other tiles: --cfa names the kind, and the
// last column and JSON say what the colours are.
TEST(GuessPatternKindText, NamesThePatternKind) {
  LayoutCandidate c;
  c.width = 64;
  c.height = 48;
  c.layout = {.depth = 8, .packing = Packing::kAligned};
  c.cfa = CfaPattern::kGbrg;
  // The two scores differ so that printing one in place of the other fails: the plain line must
  // show 0.500 and layout_score must be 0.8.
  c.score = 0.5;
  c.layoutScore = 0.8;
  // The text after --cfa, the last column of the plain line and the pattern_kind value in JSON,
  // for one kind.
  struct Case {
    analysis::PatternKind kind;
    std::string cfa, last, json;
  };
  // The cfa stays gbrg throughout, so the kind alone makes the difference: mono drops the order,
  // quad puts a prefix before it, and a tile prints it bare and explains itself in the last
  // column.
  for (const Case& k :
       {Case{analysis::PatternKind::kMono, "mono", "monochrome", "mono"},
        Case{analysis::PatternKind::kQuad, "quad-gbrg", "red/blue undecided", "quad"},
        Case{analysis::PatternKind::kTile, "gbrg", "4x4 tile undecided: 1 3 at 1.00, 5 7 at 0.25",
             "tile"}}) {
    c.kind = k.kind;
    // Set for all three kinds, though only the tile may show them. In the plain line each group
    // prints its members and then its value with two decimals, so 0.25 stays 0.25 and 1.0 becomes
    // 1.00.
    c.tileGroups = {{{1, 3}, 1.0}, {{5, 7}, 0.25}};
    const std::string line = PlainLines("f.raw", {c});
    EXPECT_EQ(line, "f.raw\t0.500\t--width 64 --height 48 --depth 8 --packing aligned --cfa " +
                        k.cfa + "\t\t" + k.last + "\n");
    // 3072 is 64 x 48 photosites at one byte each.
    const Json json = Parsed(GuessJson("f.raw", 3072, {c}))["candidates"][0];
    EXPECT_EQ(json["cfa"], k.cfa);
    EXPECT_EQ(json["pattern_kind"], k.json);
    EXPECT_EQ(json["layout_score"], 0.8);
    EXPECT_EQ(json.contains("tile_groups"), k.kind == analysis::PatternKind::kTile);
  }
}

// Fills in what the table varies and leaves the other members at their defaults. The format test
// relies on that: its null levels, zero layout_score and bayer kind come from members not set
// here.
LayoutCandidate Candidate(std::uint32_t width, std::uint32_t height, RawLayout layout,
                          CfaPattern cfa, double score) {
  LayoutCandidate candidate;
  candidate.width = width;
  candidate.height = height;
  candidate.layout = layout;
  candidate.cfa = cfa;
  candidate.score = score;
  return candidate;
}

// Where no stride is given, JSON reports the one that follows from the layout, while the option
// text leaves it out: 2528 x 2 bytes is 5056, and 4056 samples of 10 bits are 5070 bytes. A given
// stride of 8192 appears in both. Scores are chosen to round at three decimals: 0.9996 gives
// 1.000, 0.4567 gives 0.457 and 0.0404 gives 0.040. The lambda turns each name into the test's
// suffix, so names must be unique and hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GuessFormatTest,
    ::testing::Values(
        // Defaults are left out but for the four that always come first.
        FormatCase{"Defaults", Candidate(2528, 1896, {}, CfaPattern::kRggb, 0.9996),
                   "--width 2528 --height 1896 --depth 16 --packing aligned --cfa rggb",
                   "{\"width\": 2528, \"height\": 1896, \"depth\": 16, \"packing\": \"aligned\", "
                   "\"msb\": false, \"endian\": \"little\", \"header\": 0, \"stride\": 5056, "
                   "\"cfa\": \"rggb\", \"score\": 1.000, \"options\": \"--width 2528 --height 1896 "
                   "--depth 16 --packing aligned --cfa rggb\"}"},
        // A packed stream without a stride has none to report.
        FormatCase{"PackedStream",
                   Candidate(4056, 3040, {.depth = 12, .packing = Packing::kPacked},
                             CfaPattern::kGbrg, 0.4567),
                   "--width 4056 --height 3040 --depth 12 --packing packed --cfa gbrg",
                   "{\"width\": 4056, \"height\": 3040, \"depth\": 12, \"packing\": \"packed\", "
                   "\"msb\": false, \"endian\": \"little\", \"header\": 0, \"stride\": null, "
                   "\"cfa\": \"gbrg\", \"score\": 0.457, \"options\": \"--width 4056 --height 3040 "
                   "--depth 12 --packing packed --cfa gbrg\"}"},
        FormatCase{"EveryOption",
                   Candidate(4000, 3000,
                             {.depth = 12,
                              .packing = Packing::kWord,
                              .msb = true,
                              .endian = ByteOrder::kBig,
                              .header = 512,
                              .stride = 8192},
                             CfaPattern::kBggr, 0.0404),
                   "--width 4000 --height 3000 --depth 12 --packing word --msb --endian big "
                   "--header 512 --stride 8192 --cfa bggr",
                   "{\"width\": 4000, \"height\": 3000, \"depth\": 12, \"packing\": \"word\", "
                   "\"msb\": true, \"endian\": \"big\", \"header\": 512, \"stride\": 8192, "
                   "\"cfa\": \"bggr\", \"score\": 0.040, \"options\": \"--width 4000 --height 3000 "
                   "--depth 12 --packing word --msb --endian big --header 512 --stride 8192 --cfa "
                   "bggr\"}"},
        FormatCase{"MipiOwnPitch",
                   Candidate(4056, 3040, {.depth = 10, .packing = Packing::kMipi, .header = 32},
                             CfaPattern::kGrbg, 0.5),
                   "--width 4056 --height 3040 --depth 10 --packing mipi --header 32 --cfa grbg",
                   "{\"width\": 4056, \"height\": 3040, \"depth\": 10, \"packing\": \"mipi\", "
                   "\"msb\": false, \"endian\": \"little\", \"header\": 32, \"stride\": 5070, "
                   "\"cfa\": \"grbg\", \"score\": 0.500, \"options\": \"--width 4056 --height 3040 "
                   "--depth 10 --packing mipi --header 32 --cfa grbg\"}"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Both sides are parsed, so the newline may be escaped in either valid form. An empty candidate
// list must still print as an empty array.
TEST(GuessJsonTest, EscapesThePath) {
  EXPECT_EQ(
      Parsed(GuessJson("a \"b\"\\c\n.raw", 0, {})),
      Parsed("{\"file\": \"a \\\"b\\\"\\\\c\\u000a.raw\", \"bytes\": 0, \"candidates\": []}"));
}

std::vector<std::uint16_t> Capture(unsigned width, unsigned height) {
  return mirelva::testing::BayerScene(width, height, 16, CfaPattern::kRggb, 5);
}

// What the tool writes, it reads back: the re-encoded raw file's layout is
// the one its name and depth say.
TEST(GuessCommandTest, FindsTheLayoutOfAReencodedFile) {
  TempDir dir;
  mirelva::testing::WriteFile(dir / "in.raw",
                              mirelva::testing::EncodeRaw(Capture(352, 200), 352, 200, 16, false));
  // The source has 16 bits; the smaller depths make the raw command convert it before guess sees
  // the result.
  for (const std::string depth : {"16", "12", "8"}) {
    const auto made =
        RunCli({"raw", "--width", "352", "--height", "200", "--out-depth", depth, "in.raw"},
               CliRunOptions(dir.path()));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // The name the raw command gives its output, with size and depth in it. If that naming
    // changes, guess fails here on a file that does not exist.
    const std::string name = "in_(352x200)_RGB(256-256-256)_" + depth + "Bits.raw";
    const auto guessed = RunCli({"guess", "--top", "2", name}, CliRunOptions(dir.path()));
    ASSERT_EQ(guessed.exitCode, 0) << guessed.err;
    const std::string first = guessed.out.substr(0, guessed.out.find('\n'));
    // Columns are split by tabs: file, score, options, then the rest. The inner find stops at the
    // first tab, the outer one at the second, and one past that is where the options start.
    const std::size_t options = first.find('\t', first.find('\t') + 1) + 1;
    EXPECT_EQ(first.substr(options, first.find('\t', options) - options),
              "--width 352 --height 200 --depth " + depth + " --packing aligned --cfa rggb")
        << depth;
    // With --top 2 a single file gives exactly two candidate lines, each ended by a newline.
    EXPECT_EQ(std::count(guessed.out.begin(), guessed.out.end(), '\n'), 2);
  }
}

TEST(GuessCommandTest, AFileThatSaysNothingFailsOnItsOwn) {
  TempDir dir;
  mirelva::testing::WriteFile(dir / "empty.raw", {});
  mirelva::testing::WriteFile(dir / "in.raw",
                              mirelva::testing::EncodeRaw(Capture(352, 200), 352, 200, 16, false));
  // gone.raw is never written. The one good file comes last, so it is reached only if the two
  // failures before it do not end the run.
  const auto run =
      RunCli({"guess", "--json", "empty.raw", "gone.raw", "in.raw"}, CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "mirelva-cli: empty.raw: too small to guess a layout: 0 bytes, at least 512 needed\n"
            "mirelva-cli: gone.raw: cannot open: No such file or directory\n");
  // One line per file in list order: a file that cannot be guessed has its
  // error, so that a script reading the lines keeps every row.
  std::vector<std::string> lines;
  // Collects the text before each newline. A last line without its newline would not be collected,
  // and the count below would then fail.
  for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(run.out.substr(start, end - start));
  // Has to stop the test on a wrong count, because the lines are indexed next.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(Parsed(lines[0]),
            Parsed("{\"file\": \"empty.raw\", \"error\": \"too small to guess a layout: 0 bytes, "
                   "at least 512 needed\"}"));
  EXPECT_EQ(
      Parsed(lines[1]),
      Parsed("{\"file\": \"gone.raw\", \"error\": \"cannot open: No such file or directory\"}"));
  // The line starts with the file, its size and a list of at least one candidate.
  const Json line = Parsed(lines[2]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : line.items())
    keys.push_back(key);
  // Comparing the whole list fixes the order and also fails on an additional key, such as an error
  // on a row that succeeded.
  EXPECT_EQ(keys, (std::vector<std::string>{"file", "bytes", "candidates"}));
  EXPECT_EQ(line.at("file"), "in.raw");
  // 352 x 200 samples of two bytes each.
  EXPECT_EQ(line.at("bytes"), 140800);
  ASSERT_TRUE(line.at("candidates").is_array());
  EXPECT_TRUE(line.at("candidates").at(0).is_object());
}

TEST(GuessCommandTest, UsageErrorsTouchNothing) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"guess"},
                                             {"guess", "--top", "0", "a.raw"},
                                             {"guess", "--top", "x", "a.raw"},
                                             {"guess", "--top", " 5", "a.raw"},
                                             {"guess", "--top", "", "a.raw"},
                                             {"guess", "--frobnicate", "a.raw"}}) {
    // A missing file gives exit code 1, as with gone.raw above, so code 2 shows that the arguments
    // were refused before any file mattered. A count with a leading space or no digits at all is
    // refused like a word.
    const auto run = RunCli(args);
    EXPECT_EQ(run.exitCode, 2) << args.back();
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
}  // namespace mirelva::cli

namespace mirelva::cli {
namespace {

// Frames of one scene back to back, each with noise of its own: the guess
// finds one frame's height and their count.
TEST(GuessCommandTest, FindsFramesOfOneScene) {
  TempDir dir;
  const std::vector<std::uint16_t> scene =
      mirelva::testing::BayerScene(352, 200, 12, CfaPattern::kRggb, 3);
  std::vector<std::uint8_t> file;
  // Each frame takes 200 rows of 528 bytes, 105600 in all, so the file of 422400 bytes could also
  // be read as one picture of 800 rows. Only the repeated scene tells the two apart.
  for (unsigned k = 0; k < 4; ++k) {
    std::vector<std::uint16_t> frame = scene;
    const std::vector<std::uint16_t> noise = mirelva::testing::RandomSamples(frame.size(), 2, k);
    // The sum is made in int, so it cannot wrap at 16 bits, and is then held to 4095, the largest
    // 12-bit value: 4097 becomes 4095.
    for (std::size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<std::uint16_t>(std::min(4095, frame[i] + noise[i]));
    const std::vector<std::uint8_t> bytes = mirelva::testing::EncodeRaw(frame, 352, 200, 12, true);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  mirelva::testing::WriteFile(dir / "frames.raw", file);
  const auto guessed =
      RunCli({"guess", "--top", "1", "--json", "frames.raw"}, CliRunOptions(dir.path()));
  ASSERT_EQ(guessed.exitCode, 0) << guessed.err;
  const Json best = Parsed(guessed.out)["candidates"][0];
  EXPECT_EQ(best["height"], 200);
  EXPECT_EQ(best["frames"], 4);
  // The frames were appended with nothing between them.
  EXPECT_EQ(best["frame_gap"], 0);
  // The space after the number keeps a height such as 2000 from matching.
  EXPECT_NE(best["options"].get<std::string>().find("--height 200 "), std::string::npos);
  EXPECT_NE(best["options"].get<std::string>().find(" --frames all --frame-gap 0 "),
            std::string::npos)
      << best;
}

}  // namespace
}  // namespace mirelva::cli

namespace mirelva::cli {
namespace {

// The layout options given to guess are facts: the candidates keep them,
// and a fact the file contradicts fails that file with the reason.
TEST(GuessCommandTest, TakesLayoutOptionsAsFacts) {
  TempDir dir;
  // The scene is GRBG while the run below is told gbrg. The two have green in the same places and
  // swap red with blue, so the candidates can say gbrg only because the option was kept.
  const std::vector<std::uint16_t> scene =
      mirelva::testing::BayerScene(352, 200, 12, CfaPattern::kGrbg, 3);
  mirelva::testing::WriteFile(dir / "a.raw",
                              mirelva::testing::EncodeRaw(scene, 352, 200, 12, true));
  const auto known =
      RunCli({"guess", "--json", "--width", "352", "--packing", "packed", "--cfa", "gbrg", "a.raw"},
             CliRunOptions(dir.path()));
  ASSERT_EQ(known.exitCode, 0) << known.err;
  const Json answer = Parsed(known.out);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(answer["candidates"].empty());
  for (const Json& c : answer["candidates"]) {
    EXPECT_EQ(c["width"], 352);
    EXPECT_EQ(c["packing"], "packed");
    EXPECT_EQ(c["cfa"], "gbrg");
  }
  // At 12 bits a row of 352 samples takes 528 bytes, and 105600 / 528 is 200 rows, so a height of
  // 500 cannot fit. Without --json the failed file leaves standard output empty and has only its
  // error line.
  const auto contradicted =
      RunCli({"guess", "--height", "500", "--width", "352", "--depth", "12", "a.raw"},
             CliRunOptions(dir.path()));
  EXPECT_EQ(contradicted.exitCode, 1);
  EXPECT_TRUE(contradicted.out.empty());
  EXPECT_EQ(contradicted.err,
            "mirelva-cli: a.raw: --height 500: the file's 105600 bytes hold at most 200 rows of "
            "528 bytes or more\n");
}

// Files of one sensor mode guessed as one: one ranking printed once, and the
// file of another mode named.
TEST(GuessCommandTest, PoolsFilesOfOneSensorMode) {
  TempDir dir;
  // The command name has to stay first; file names are appended as the files are written, and
  // --json is inserted behind the name later.
  std::vector<std::string> args = {"guess", "--same-layout", "--top", "2"};
  for (unsigned k = 0; k < 3; ++k) {
    const std::vector<std::uint16_t> scene =
        mirelva::testing::BayerScene(352, 200, 12, CfaPattern::kRggb, 3 + k);
    const std::string name = "same" + std::to_string(k) + ".raw";
    mirelva::testing::WriteFile(dir / name, mirelva::testing::EncodeRaw(scene, 352, 200, 12, true));
    args.push_back(name);
  }
  // 120 rows of 720 bytes make 86400 bytes, which is not a whole number of the other files'
  // 528-byte rows.
  const std::vector<std::uint16_t> other =
      mirelva::testing::BayerScene(480, 120, 12, CfaPattern::kRggb, 9);
  mirelva::testing::WriteFile(dir / "other.raw",
                              mirelva::testing::EncodeRaw(other, 480, 120, 12, true));
  args.push_back("other.raw");
  // A file that disagrees does not make the run fail: the exit code is still 0.
  const auto pooled = RunCli(args, CliRunOptions(dir.path()));
  ASSERT_EQ(pooled.exitCode, 0) << pooled.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < pooled.out.size();) {
    const std::size_t end = pooled.out.find('\n', at);
    lines.push_back(pooled.out.substr(at, end - at));
    at = end + 1;
  }
  // Two ranked candidates from --top 2, then one line for the file that disagrees.
  ASSERT_EQ(lines.size(), 3u) << pooled.out;
  // The count stands where a path would otherwise be, and it includes the disagreeing file.
  EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), "4 files");
  EXPECT_NE(lines[0].find("\t--width 352 --height 200 --depth 12 --packing aligned"),
            std::string::npos)
      << lines[0];
  // Cuts the line before its options, so only the file name and the verdict are compared, not the
  // layout printed for it.
  EXPECT_EQ(lines[2].substr(0, lines[2].find("--width")), "other.raw\tdisagrees\t");

  args.insert(args.begin() + 1, "--json");
  // The whole output is parsed as one value, which fails if the pooled run prints a line per file.
  const Json line = Parsed(RunCli(args, CliRunOptions(dir.path())).out);
  EXPECT_EQ(line["files"].size(), 4u);
  EXPECT_EQ(line["candidates"][0]["width"], 352);
  ASSERT_EQ(line["disagreeing"].size(), 1u);
  EXPECT_EQ(line["disagreeing"][0]["file"], "other.raw");
}

}  // namespace
}  // namespace mirelva::cli
