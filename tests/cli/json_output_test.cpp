#include "commands/json_output.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

namespace mirelva::commands {
namespace {

using Json = nlohmann::ordered_json;

TEST(StatisticsJson, KeysInOrderAndPathEscaped) {
  RegionStatistics stats;
  stats.region = {2, 4, 10, 8};
  stats.bits = 12;
  stats.channels = {{{20, 100.5, 2.25, 90, 110, 5},
                     {20, 200, 0, 200, 200, 0},
                     {20, 160, 1, 150, 170, 0},
                     {20, 0, 0, 0, 0, 0}}};
  // Lines compare as JSON values: key order, numbers, strings and null, not
  // spacing.
  EXPECT_EQ(
      Json::parse(StatisticsJson("say \"hi\".raw", stats)),
      Json::parse(
          "{\"file\":\"say \\\"hi\\\".raw\",\"region\":{\"x\":2,\"y\":4,\"width\":10,\"height\":8},"
          "\"channels\":{"
          "\"R\":{\"count\":20,\"mean\":100.5,\"stddev\":2.25,\"min\":90,\"max\":110,\"clipped_"
          "percent\":5},"
          "\"Gr\":{\"count\":20,\"mean\":200,\"stddev\":0,\"min\":200,\"max\":200,\"clipped_"
          "percent\":0},"
          "\"Gb\":{\"count\":20,\"mean\":160,\"stddev\":1,\"min\":150,\"max\":170,\"clipped_"
          "percent\":0},"
          "\"B\":{\"count\":20,\"mean\":0,\"stddev\":0,\"min\":0,\"max\":0,\"clipped_percent\":0}},"
          "\"gr_gb_ratio\":null}"));
}

// File names are bytes: one in Latin-1 with a control character in it still
// gives each command a line a JSON reader takes, the byte that is not UTF-8
// read as U+FFFD.
TEST(JsonOutput, AFileNameThatIsNotUtf8StaysOneReadableLine) {
  const std::string name = "caf\xe9\x01.raw";
  const std::string lines[] = {GuessJson(name, 0, {}), StatisticsJson(name, {})};
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\n\x01"), std::string::npos) << line;
    ASSERT_TRUE(Json::accept(line)) << line;
    EXPECT_EQ(Json::parse(line).at("file"), "caf\xef\xbf\xbd\x01.raw");
  }
}

}  // namespace
}  // namespace mirelva::commands
