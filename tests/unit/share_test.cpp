#include "core/share.h"

#include <gtest/gtest.h>

#include "core/base64.h"

namespace klmr {
namespace {

// A code as the service makes it: base64url without padding of "username:rest".
std::string codeFor(const std::string& plain) {
  std::string c = base64Encode(plain);
  for (char& ch : c) {
    if (ch == '+') ch = '-';
    if (ch == '/') ch = '_';
  }
  while (!c.empty() && c.back() == '=') c.pop_back();
  return c;
}

TEST(Base64, RoundTripAndStrictDecoding) {
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)}) {
    auto back = base64Decode(base64Encode(s));
    ASSERT_TRUE(back.ok()) << s;
    EXPECT_EQ(*back, s);
  }
  EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
  for (const char* bad : {"Zm9vYg=", "Zm9vYg", "Zm9v*g==", "Zm9vYh==", "====", "Zg=a"}) {
    EXPECT_FALSE(base64Decode(bad).ok()) << bad;
  }
  EXPECT_EQ(*base64URLDecode("_-8"), "\xff\xef");
  EXPECT_FALSE(base64URLDecode("a").ok());
  EXPECT_FALSE(base64URLDecode("ab+c").ok()) << "standard characters are not URL-safe ones";
}

TEST(ParseShare, Table) {
  const std::string code = codeFor("Alice:k7f9");
  const std::string code512 = codeFor("bob:" + std::string(380, 'x'));
  ASSERT_EQ(code512.size(), 512u);
  const std::string code513 = codeFor("bob:" + std::string(380, 'x')) + "A";
  const struct {
    std::string in;
    bool ok;
    std::string code;
    std::string user;
  } cases[] = {
      {"klmr://share/" + code, true, code, "Alice"},
      {"  <KLMR://Share/" + code + "/?x=1#frag>  ", true, code, "Alice"},
      {"'klmr:share/" + code + "'", true, code, "Alice"},
      {"klmr:////share/" + code, true, code, "Alice"},
      {code, true, code, "Alice"},
      {"klmr://other/" + code, false, "", ""},
      {"klmr://share/" + codeFor("bob:x") + "%3D", true, codeFor("bob:x") + "=", "bob"},
      {"klmr://share/%zz", false, "", ""},
      {code512, true, code512, "bob"},
      {code513, false, "", ""},
      {codeFor("nocolon"), false, "", ""},
      {codeFor("bob:"), false, "", ""},
      {codeFor("   :rest"), false, "", ""},
      {"https://kalmiro.example.com/s/home/index.html", false, "", ""},
      {"", false, "", ""},
      {"klmr://share/", false, "", ""},
      {std::string("\x01\xff\xfe", 3), false, "", ""},
      {std::string(100000, 'A'), false, "", ""},
  };
  for (const auto& c : cases) {
    auto got = ParseShare(c.in);
    ASSERT_EQ(got.ok(), c.ok) << c.in.substr(0, 80);
    if (!c.ok) {
      EXPECT_TRUE(Is(got.error(), errBadShareLink));
      continue;
    }
    EXPECT_EQ(got->code, c.code);
    EXPECT_EQ(got->username, c.user);
  }
}

}  // namespace
}  // namespace klmr
