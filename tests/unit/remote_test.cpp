#include "core/remote.h"

#include <gtest/gtest.h>

namespace klmr {
namespace {

RemoteConfig decoded(const char* text) {
  RemoteConfig c;
  EXPECT_FALSE(decodeJSON(Json::parse(text), c)) << text;
  return c;
}

TEST(Remote, DefaultsHaveSixNewsAndTheLinks) {
  const RemoteConfig d = DefaultConfig();
  ASSERT_EQ(d.news.size(), 6u);
  EXPECT_EQ(d.news[5].title, "Ra mắt trang chủ mới Kalmirô");
  EXPECT_TRUE(d.links.guide.ends_with("/s/home/thu-vien.html#tan-thu"));
  EXPECT_TRUE(d.version.empty() && d.notice.empty());
}

TEST(Remote, MergeRules) {
  const RemoteConfig base = DefaultConfig();

  RemoteConfig m = Merge(base, decoded(R"({"news":[{"title":""},{"date":"x"}],"notice":"Bảo trì"})"));
  EXPECT_EQ(m.news, base.news) << "items without a title do not replace the news";
  EXPECT_EQ(m.notice, "Bảo trì");
  EXPECT_EQ(m.links, base.links);

  m = Merge(base, decoded(R"({"links":{"donate":"https://d"}})"));
  EXPECT_EQ(m.links.donate, "https://d");
  EXPECT_EQ(m.links.registerURL, base.links.registerURL);

  m = Merge(base, decoded(R"({"news":[{"title":""},{"title":"Second","url":"u"}]})"));
  ASSERT_EQ(m.news.size(), 1u);
  EXPECT_EQ(m.news[0].title, "Second");
}

TEST(Remote, JSONLeavesOutEmptyEnglishTexts) {
  RemoteConfig c;
  c.news = {{"2026-01-02", "T", "", "u"}};
  EXPECT_EQ(toJSON(c).dump(),
            R"({"version":"","exeUrl":"","sha256":"","news":[{"date":"2026-01-02","title":"T","url":"u"}],)"
            R"("links":{"register":"","donate":"","discord":"","guide":""},"notice":""})");
  c.noticeEN = "N";
  EXPECT_EQ(toJSON(c)["noticeEn"], "N");
}

// The publisher's signature of an update is read with the announcement; the page is not shown it.
TEST(Remote, TheSignatureIsReadButNotShown) {
  const RemoteConfig c = decoded(R"({"version":"1.9.0","sha256":"ab","sig":"c2lnbmF0dXJl"})");
  EXPECT_EQ(c.sig, "c2lnbmF0dXJl");
  EXPECT_EQ(Merge(DefaultConfig(), c).sig, "c2lnbmF0dXJl");
  EXPECT_EQ(Merge(c, decoded(R"({"version":"2.0.0"})")).sig, "c2lnbmF0dXJl");
  EXPECT_FALSE(toJSON(c).contains("sig"));
  EXPECT_TRUE(decoded(R"({"version":"1.9.0"})").sig.empty());
  RemoteConfig wrong;
  EXPECT_TRUE(decodeJSON(Json::parse(R"({"sig":64})"), wrong)) << "a signature that is not text is an error";
}

}  // namespace
}  // namespace klmr
