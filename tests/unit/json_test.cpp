#include "core/json.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "platform/files.h"
#include "test_dir.h"

namespace klmr {
namespace {

TEST(Json, EncodingForms) {
  Json v = {{"b", 1}, {"a", {{"x", true}}}, {"list", Json::array()}};
  EXPECT_EQ(encodeIndented(v), "{\n  \"b\": 1,\n  \"a\": {\n    \"x\": true\n  },\n  \"list\": []\n}");
  EXPECT_EQ(encodeCompact(v), "{\"b\":1,\"a\":{\"x\":true},\"list\":[]}\n");
  EXPECT_EQ(encodeCompact(Json("ô\xff")), "\"ô\xEF\xBF\xBD\"\n") << "invalid UTF-8 becomes U+FFFD";
}

struct FirstValueCase {
  std::string text;
  std::optional<std::size_t> limit;
  bool ok;
  std::string error;  // prefix of the message when not ok
};

TEST(Json, DecodeFirstValue) {
  const std::string big = "{\"k\":\"" + std::string(70000, 'a') + "\"}";
  const std::string fits = "{\"k\":\"" + std::string(65536 - 8, 'a') + "\"}";
  ASSERT_EQ(fits.size(), 65536u);
  const FirstValueCase cases[] = {
      {"{\"a\":1} trailing garbage", std::nullopt, true, ""},
      {"  [1,2]", std::nullopt, true, ""},
      {"\"s\\\"}\"x", std::nullopt, true, ""},
      {"42", std::nullopt, true, ""},
      {"", std::nullopt, false, "EOF"},
      {"   \n", std::nullopt, false, "EOF"},
      {"{\"a\":", std::nullopt, false, "json: "},
      {"{\"a\" 1}", std::nullopt, false, "json: "},
      {"nul", std::nullopt, false, "json: "},
      {big, 65536, false, "http: request body too large"},
      {fits, 65536, true, ""},
      {fits + "garbage after the limit", 65536, true, ""},
      {fits + " ", 65535, false, "http: request body too large"},
  };
  for (const auto& c : cases) {
    auto got = decodeFirstValue(c.text, c.limit);
    EXPECT_EQ(got.ok(), c.ok) << c.text.substr(0, 40);
    if (!c.ok && !got.ok()) {
      EXPECT_EQ(got.error().message().rfind(c.error, 0), 0u) << got.error().message();
      // Callers tell this one apart by identity, not by its text.
      EXPECT_EQ(Is(got.error(), errBodyTooLarge), c.error == errBodyTooLarge.message()) << got.error().message();
    }
  }
}

TEST(Json, DecodeDocumentRejectsTrailingData) {
  EXPECT_TRUE(decodeDocument(" {\"a\":1}\n").ok());
  EXPECT_FALSE(decodeDocument("{\"a\":1} {}").ok());
}

TEST(Json, SyntaxErrorsSayWhereAndWhat) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"a\" 1}",
       "json: parse error at line 1, column 6: syntax error while parsing object separator - unexpected number "
       "literal; expected ':'"},
      {"[1,", "json: parse error at line 1, column 4: syntax error while parsing value - unexpected end of input; "
              "expected '[', '{', or a literal"},
      {"{\"a\":1} {}",
       "json: parse error at line 1, column 9: syntax error while parsing value - unexpected '{'; expected end "
       "of input"},
      {"\"\x01\"", "json: parse error at line 1, column 2: syntax error while parsing value - invalid string: "
                    "control character U+0001 (SOH) must be escaped to \\u0001; last read: '\"<U+0001>'"},
  };
  for (const auto& [text, message] : cases) {
    auto got = decodeDocument(text);
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_EQ(got.error().message(), message);
  }
}

struct Record {
  std::int64_t n = 7;
  std::string s = "keep";
  bool b = false;
  std::vector<std::string> list;
  std::optional<WindowPlace> place;
};

Error decodeJSON(const Json& j, Record& r) {
  return FieldReader(j, "Record").get("n", r.n).get("s", r.s).get("b", r.b).get("list", r.list).get("place", r.place).error();
}

TEST(Json, FieldReaderRules) {
  Record r;
  ASSERT_FALSE(decodeJSON(Json::parse(R"({"n":3,"unknown":{"x":1},"place":{"x":5}})"), r));
  EXPECT_EQ(r.n, 3);
  EXPECT_EQ(r.s, "keep") << "missing keys leave the value";
  ASSERT_TRUE(r.place.has_value());
  EXPECT_EQ(r.place->x, 5);

  ASSERT_FALSE(decodeJSON(Json::parse(R"({"s":null,"place":null})"), r));
  EXPECT_EQ(r.s, "keep") << "null leaves a plain value";
  EXPECT_FALSE(r.place.has_value()) << "null clears an optional";

  const std::pair<const char*, const char*> bad[] = {
      {R"({"n":"1"})", "json: cannot unmarshal string into field Record.n of type int"},
      {R"({"n":1.5})", "json: cannot unmarshal number into field Record.n of type int"},
      {R"({"n":18446744073709551615})", "json: cannot unmarshal number into field Record.n of type int"},
      {R"({"b":1})", "json: cannot unmarshal number into field Record.b of type bool"},
      {R"({"list":[1]})", "json: cannot unmarshal number into field Record.list of type string"},
      {R"({"place":[]})", "json: cannot unmarshal array into WindowPlace"},
      {R"([1])", "json: cannot unmarshal array into Record"},
  };
  for (const auto& [text, want] : bad) {
    Record fresh;
    EXPECT_EQ(decodeJSON(Json::parse(text), fresh).message(), want) << text;
  }
}

TEST(Json, WriteAtomicReplacesAndLeavesNoTemporaryFile) {
  TestDir dir;
  const std::string path = platform::joinPath(dir.path(), "sub/deeper/file.json");
  ASSERT_FALSE(writeJSONAtomic(path, Json{{"v", 1}}));
  ASSERT_FALSE(writeJSONAtomic(path, Json{{"v", 2}}));
  auto text = platform::readFile(path);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "{\n  \"v\": 2\n}");
  EXPECT_EQ(dir.entries("sub/deeper"), std::vector<std::string>{"file.json"});
}

TEST(Json, WriteAtomicFailureKeepsOldFile) {
  TestDir dir;
  const std::string path = platform::joinPath(dir.path(), "file.json");
  ASSERT_FALSE(writeJSONAtomic(path, Json{{"v", 1}}));
  // A folder where the file should go makes the final move fail.
  const std::string blocked = platform::joinPath(dir.path(), "blocked.json");
  ASSERT_FALSE(platform::createDirectories(platform::joinPath(blocked, "inner")));
  EXPECT_TRUE(writeJSONAtomic(blocked, Json{{"v", 2}}));
  EXPECT_EQ(dir.entries(""), (std::vector<std::string>{"blocked.json", "file.json"})) << "no temporary file left";
  EXPECT_EQ(*platform::readFile(path), "{\n  \"v\": 1\n}");
}

}  // namespace
}  // namespace klmr
