#include "core/url.h"

#include <gtest/gtest.h>

namespace klmr {
namespace {

TEST(URL, ParseAndWriteBack) {
  const struct {
    const char* in;
    bool ok;
    const char* scheme;
    const char* hostname;
    const char* out;
  } cases[] = {
      {"HTTPS://Example.com/a?b=1#c", true, "https", "Example.com", "https://Example.com/a?b=1#c"},
      {"https://user:pw@host:8443/p", true, "https", "host", "https://user:pw@host:8443/p"},
      {"http://[::1]:80/", true, "http", "::1", "http://[::1]:80/"},
      {"https://", true, "https", "", "https://"},
      {"https:/no/host", true, "https", "", "https:/no/host"},
      {"mailto:a@b.c", true, "mailto", "", "mailto:a@b.c"},
      {"https://h/a b/ô", true, "https", "h", "https://h/a%20b/%C3%B4"},
      {"https://h:port/", false, "", "", ""},
      {"https://[::1/", false, "", "", ""},
      {"://x", false, "", "", ""},
      {"https://h/\n", false, "", "", ""},
  };
  for (const auto& c : cases) {
    auto u = parseURL(c.in);
    ASSERT_EQ(u.ok(), c.ok) << c.in;
    if (!c.ok) continue;
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->hostname(), c.hostname) << c.in;
    EXPECT_EQ(u->String(), c.out) << c.in;
  }
}

TEST(URL, QueryEscape) {
  EXPECT_EQ(queryEscape("a b&c=d/ô~-._"), "a+b%26c%3Dd%2F%C3%B4~-._");
}

}  // namespace
}  // namespace klmr
