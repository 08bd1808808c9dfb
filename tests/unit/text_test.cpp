#include "core/text.h"

#include <gtest/gtest.h>

#include "core/windowtitle.h"

namespace klmr {
namespace {

TEST(Text, NormalizeTitle) {
  const std::string viet32 = "ĐạiHọcẤmỨcĐườngỞĩÝỳỹỵẻẽẹấầẩẫậắằẳ";
  ASSERT_EQ(runeCount(viet32), 32u);
  const std::pair<std::string, std::string> cases[] = {
      {"  one   two\tthree ", "one two three"},
      {std::string(40, 'a'), std::string(32, 'a')},
      {std::string(31, 'b') + " tail", std::string(31, 'b')},
      {viet32, viet32},
      {viet32 + "x", viet32},
      {"a\u00A0\u3000b", "a b"},
      {" \t\n", ""},
      {"bad\xff byte", "bad\xff byte"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(NormalizeTitle(in), want) << in;
}

TEST(Text, WindowTitle) {
  EXPECT_EQ(WindowTitle("  My  main ", "user"), "My main");
  EXPECT_EQ(WindowTitle("   ", "  bob  "), "bob");
  EXPECT_EQ(WindowTitle("", ""), "Kalmirô");
  EXPECT_EQ(WindowTitle("\t", " \u2003 "), "Kalmirô");
}

TEST(Text, Quote) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://", R"("https://")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nnext\t\x01", R"("line\nnext\t\x01")"},
      {"ô\xff", "\"ô\\xff\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quote(in), want);
}

}  // namespace
}  // namespace klmr
