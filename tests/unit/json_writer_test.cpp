// The text writer against the JSON library's own compact output, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/json_writer.h"

namespace klmr {
namespace {

std::string written(const std::function<void(JsonWriter&)>& fill) {
  std::string out;
  JsonWriter w(out);
  fill(w);
  return out;
}

std::string library(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

TEST(JsonWriter, StringsAsTheLibraryWritesThem) {
  const std::string cases[] = {
      "",
      "plain",
      "Nhân vật cấp 99 – Săn boss",                  // two- and three-byte sequences
      "emoji \xF0\x9F\x8E\xAE and \xF4\x8F\xBF\xBF",  // four bytes, the last code point
      "quote \" backslash \\ slash /",
      std::string("nul \0 and \x01\x1f", 13),
      "\b\f\n\r\t",
      "del \x7f stays",
      "\xE2\x80\xA8 line separator",
      "\xff bad lead",
      "cut \xE1\xBA",
      "overlong \xC0\xAF and \xE0\x80\xAF",
      "surrogate \xED\xA0\x80",
      "past the last \xF4\x90\x80\x80",
      "lone continuation \x80 \xBF",
      "\xC3",
      "mixed \xC3\xA9\n\xFF\"",
  };
  for (const auto& s : cases) {
    EXPECT_EQ(written([&](JsonWriter& w) { w.value(s); }), library(Json(s))) << s;
  }
}

TEST(JsonWriter, RandomBytesAsTheLibraryWritesThem) {
  std::mt19937 rng(7);
  const unsigned char alphabet[] = {'a', '"', '\\', 0x00, 0x1f, 0x7f, 0x80, 0xbf, 0xc2, 0xc3, 0xe0, 0xe1,
                                    0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff, 0xa0, 0x9f, 0x90, 0x8f, '\n'};
  for (int i = 0; i < 5000; ++i) {
    std::string s(rng() % 12, ' ');
    for (char& c : s) c = static_cast<char>(alphabet[rng() % sizeof alphabet]);
    ASSERT_EQ(written([&](JsonWriter& w) { w.value(s); }), library(Json(s))) << ::testing::PrintToString(s);
  }
}

TEST(JsonWriter, NestingNumbersAndTreesMatchTheTree) {
  const Json inner = {{"b", Json::array({1, "x", nullptr})}, {"c", Json::object()}};
  auto describe = [&](auto& w) {
    w.beginObject()
        .field("n", std::int64_t{-9223372036854775807 - 1})
        .field("max", std::int64_t{9223372036854775807})
        .field("zero", 0)
        .field("t", true)
        .field("f", false)
        .field("inner", inner)
        .field("emptyList", std::vector<std::string>{})
        .field("list", std::vector<std::string>{"a", "b"})
        .field("emptyMap", std::map<std::string, std::string>{})
        .field("map", std::map<std::string, std::string>{{"k\n", "v"}, {"a", ""}});
    w.key("nested").beginArray().beginObject().endObject().beginArray().endArray().value(std::int64_t{3}).endArray();
    w.endObject();
  };
  std::string text;
  JsonWriter w(text);
  describe(w);
  JsonTree tree;
  describe(tree);
  EXPECT_EQ(text, library(tree.result()));
  EXPECT_EQ(Json::parse(text)["nested"], Json::parse("[{},[],3]"));
}

}  // namespace
}  // namespace klmr
