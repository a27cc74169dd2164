// JSON texts: strings escaped per RFC 8259 whatever bytes a name holds, numbers as shortest
// round-trip decimals (null when not finite), members in the order they were added, and the
// one-line and document layouts.
#include "core/text/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zan {
namespace {

struct StringCase {
  const char* what;
  std::string text;
  std::string json;
};

TEST(JsonText, StringsAreEscaped) {
  const StringCase cases[] = {
      {"plain", "QF1", R"("QF1")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls", std::string("\x01\x1f", 2) + std::string(1, '\0'), R"("\u0001\u001f\u0000")"},
      {"valid UTF-8 kept", "\xc3\xa9\xe2\x82\xac", "\"\xc3\xa9\xe2\x82\xac\""},
      {"invalid byte replaced", "a\xff" "b", "\"a\xef\xbf\xbd" "b\""},
      {"cut sequence at the end replaced", "a\xe2\x82", "\"a\xef\xbf\xbd\""},
  };
  for (const StringCase& c : cases) {
    EXPECT_EQ(JsonStringText(c.text), c.json) << c.what;
    // What is written reads back: the same text where it was valid UTF-8.
    const Json back = ParseJson(c.json);
    ASSERT_FALSE(back.is_discarded()) << c.what;
    if (std::string(c.what).find("replaced") == std::string::npos) {
      EXPECT_EQ(back.get<std::string>(), c.text) << c.what;
    }
  }
}

TEST(JsonText, NumbersAreShortestRoundTripOrNull) {
  const struct {
    double x;
    const char* json;
  } cases[] = {
      {0.0, "0"},       {2.0, "2"},          {0.1, "0.1"},        {-1.5e-5, "-1.5e-05"},
      {1e300, "1e+300"}, {190.8, "190.8"},  {1.0 / 3.0, "0.3333333333333333"},
      {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonNumberText(c.x), c.json) << c.json;
    EXPECT_EQ(JsonLine(Json(c.x)), c.json) << c.json;
  }
}

TEST(JsonText, LineAndDocumentLayouts) {
  const Json value = {{"z", 1}, {"a", {1.5, nullptr, "x"}}, {"o", {{"k", true}, {"e", Json::object()}}}};
  // Members keep the order they were added in.
  EXPECT_EQ(JsonLine(value), R"({"z": 1, "a": [1.5, null, "x"], "o": {"k": true, "e": {}}})");
  EXPECT_EQ(JsonDocument(value),
            "{\n  \"z\": 1,\n  \"a\": [1.5, null, \"x\"],\n  \"o\": {\n    \"k\": true,\n    \"e\": {}\n  }\n}\n");
  // Objects inside arrays stay on the array's line.
  EXPECT_EQ(JsonDocument(Json{{"rows", {{{"s", 0}}, {{"s", 1}}}}}), "{\n  \"rows\": [{\"s\": 0}, {\"s\": 1}]\n}\n");
}

TEST(JsonText, ParseRefusesBrokenText) {
  for (const char* text : {"", "{", R"({"a": })", "[1, 2", "nul", "{\"a\": 1} x"}) {
    EXPECT_TRUE(ParseJson(text).is_discarded()) << text;
  }
  EXPECT_EQ(ParseJson(R"({"a": [1, 2.5]})")["a"][1].get<double>(), 2.5);
}

}  // namespace
}  // namespace zan
