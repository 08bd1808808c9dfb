#include "platform/posix/http_url.h"

#include <gtest/gtest.h>

#include <string>

namespace klmr::platform {
namespace {

TEST(HttpUrl, AddressesAreSplitForTheConnectionAndTheRequestLine) {
  struct Case {
    std::string url;
    bool https;
    std::string host, port, authority, target;
  };
  const Case cases[] = {
      {"http://example.com", false, "example.com", "80", "example.com", "/"},
      {"HTTPS://example.com:8443/a/b?c=d#frag", true, "example.com", "8443", "example.com:8443", "/a/b?c=d"},
      {"https://example.com:443/x", true, "example.com", "443", "example.com", "/x"},
      {"http://example.com?q=1", false, "example.com", "80", "example.com", "/?q=1"},
      {"http://user:secret@example.com/", false, "example.com", "80", "example.com", "/"},
      {"http://[::1]:8080/v6", false, "::1", "8080", "[::1]:8080", "/v6"},
      {"http://127.0.0.1:65535", false, "127.0.0.1", "65535", "127.0.0.1:65535", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto a = parseHttpAddress(c.url);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->https, c.https);
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->authority, c.authority);
    EXPECT_EQ(a->target, c.target);
  }
}

TEST(HttpUrl, WhatCannotBeRequestedIsRefused) {
  for (const char* url : {"", "example.com/x", "ftp://example.com/", "http:example.com", "http:///path",
                          "http://example.com:65536/", "http://example.com:12ab/", "http://example.com:123456/",
                          "http://[::1/", "http://[::1]x/", "http://exa mple.com/", "http://example.com/a\r\nX: y",
                          "http://example.com/\x7f"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(parseHttpAddress(url).has_value());
  }
}

}  // namespace
}  // namespace klmr::platform
