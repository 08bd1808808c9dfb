#include "core/accounts.h"

#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/loginerr.h"
#include "platform/files.h"
#include "platform/protect.h"
#include "scoped_env.h"
#include "test_dir.h"

namespace klmr {
namespace {

class AccountsTest : public ::testing::Test {
 protected:
  // Each test gets its own protection key (Linux keeps it under XDG_DATA_HOME).
  AccountsTest() : keyHome_("XDG_DATA_HOME", platform::joinPath(keys_.path(), "a")) {}

  std::string file() const { return platform::joinPath(dir.path(), "accounts.json"); }
  std::string fileText() const { return *platform::readFile(file()); }
  void writeFile(const std::string& text) { ASSERT_FALSE(platform::writeFileAtomic(file(), text)); }
  AccountStore load() const { return LoadAccounts(file()); }
  static std::vector<std::string> ids(const std::vector<AccountView>& v) {
    std::vector<std::string> out;
    for (const auto& a : v) out.push_back(a.id);
    return out;
  }

  TestDir dir;

 private:
  TestDir keys_;
  test::ScopedEnv keyHome_;
};

TEST_F(AccountsTest, LoadNormalisesAndDropsBadEntries) {
  writeFile(R"({"accounts":[
    {"id":"whatever","username":" Alice ","kind":"owned","title":"  my   main ","secret":"x","addedAt":5,"lastUsed":7},
    {"username":"","kind":"owned","secret":"x"},
    {"username":"bob","kind":"admin","secret":"x"},
    {"username":"Ánh","kind":"shared","secret":"y"}]})");
  const AccountStore s = load();
  ASSERT_EQ(s.accounts().size(), 2u);
  EXPECT_EQ(s.accounts()[0].id, "owned:alice");
  EXPECT_EQ(s.accounts()[0].username, "alice");
  EXPECT_EQ(s.accounts()[0].title, "my main");
  EXPECT_EQ(s.accounts()[0].addedAt, 5);
  EXPECT_EQ(s.accounts()[1].id, "shared:ánh");
}

TEST_F(AccountsTest, UpsertIdentityOrderAndFile) {
  AccountStore s = load();
  ASSERT_TRUE(s.Upsert("owned", "Alice", "pw1", "", 100).ok());
  ASSERT_TRUE(s.Upsert("shared", "alice", "code", "Friend", 200).ok());
  ASSERT_TRUE(s.Upsert("owned", "bob", "pw", "", 300).ok());
  ASSERT_FALSE(s.Touch("owned:alice", 150));
  auto replaced = s.Upsert("owned", " ALICE", "pw2", "Main", 999);
  ASSERT_TRUE(replaced.ok());
  EXPECT_EQ(replaced->addedAt, 100);
  EXPECT_EQ(replaced->lastUsed, 150);

  const AccountStore again = load();
  ASSERT_EQ(again.accounts().size(), 3u);
  EXPECT_EQ(again.accounts()[0].id, "owned:alice") << "replacing keeps the place";
  EXPECT_EQ(again.accounts()[0].title, "Main");
  EXPECT_EQ(again.accounts()[1].id, "shared:alice");
  EXPECT_EQ(again.accounts()[2].lastUsed, 0);
  EXPECT_EQ(again.Credentials("owned:alice")->password, "pw2");

  const std::string text = fileText();
  EXPECT_EQ(text.find("pw2"), std::string::npos) << "no secret in the clear";
  EXPECT_EQ(text.find("\"title\": \"\""), std::string::npos) << "an empty title is left out";
  EXPECT_EQ(text.rfind("{\n  \"accounts\": [\n    {\n      \"id\": \"owned:alice\",\n      \"username\": \"alice\",\n"
                       "      \"kind\": \"owned\",\n      \"title\": \"Main\",\n      \"secret\": \"",
                       0),
            0u);
}

TEST_F(AccountsTest, UpsertRefusals) {
  AccountStore s = load();
  EXPECT_TRUE(Is(s.Upsert("owned", "  ", "pw", "", 1).error(), errMissingLogin));
  EXPECT_TRUE(Is(s.Upsert("owned", "bob", "", "", 1).error(), errMissingLogin));
  EXPECT_EQ(s.Upsert("admin", "bob", "pw", "", 1).error().message(), "launcher: bad account kind");
  for (const char* id : {"owned:nobody", ""}) {
    EXPECT_TRUE(Is(s.SetTitle(id, "x"), errAccountNotFound));
    EXPECT_TRUE(Is(s.Delete(id), errAccountNotFound));
    EXPECT_TRUE(Is(s.Touch(id, 1), errAccountNotFound));
    EXPECT_TRUE(Is(s.Credentials(id).error(), errAccountNotFound));
  }
  EXPECT_FALSE(platform::fileExists(file())) << "nothing was written";
}

TEST_F(AccountsTest, ViewsAndLastUsed) {
  AccountStore s = load();
  ASSERT_TRUE(s.Upsert("owned", "a", "p", "", 5).ok());
  ASSERT_TRUE(s.Upsert("owned", "b", "p", "", 9).ok());
  ASSERT_TRUE(s.Upsert("owned", "c", "p", "", 1).ok());
  EXPECT_EQ(s.LastUsed(), "");
  ASSERT_FALSE(s.Touch("owned:c", 100));
  EXPECT_EQ(ids(s.Views()), (std::vector<std::string>{"owned:c", "owned:b", "owned:a"}));
  ASSERT_FALSE(s.Touch("owned:b", 100));
  EXPECT_EQ(s.LastUsed(), "owned:b") << "on a tie the earlier account in the store wins";
  EXPECT_EQ(toJSON(s.Views()[0]).dump(),
            R"({"id":"owned:b","username":"b","kind":"owned","title":"","addedAt":9,"lastUsed":100})");
}

TEST_F(AccountsTest, CredentialsByKindAndDamage) {
  AccountStore s = load();
  ASSERT_TRUE(s.Upsert("owned", "bob", "pass word", "", 1).ok());
  ASSERT_TRUE(s.Upsert("shared", "bob", "CODE=", "", 1).ok());
  auto owned = s.Credentials("owned:bob");
  ASSERT_TRUE(owned.ok());
  EXPECT_EQ(owned->password, "pass word");
  EXPECT_EQ(owned->shareCode, "");
  auto shared = s.Credentials("shared:bob");
  EXPECT_EQ(shared->shareCode, "CODE=");
  EXPECT_EQ(shared->password, "");

  writeFile(R"({"accounts":[{"username":"x","kind":"owned","secret":"not*base64"},)"
            R"({"username":"y","kind":"owned","secret":")" + base64Encode("garbage") + R"("}]})");
  const AccountStore bad = load();
  auto notBase64 = bad.Credentials("owned:x");
  ASSERT_FALSE(notBase64.ok());
  EXPECT_FALSE(Is(notBase64.error(), errCannotDecrypt)) << "the decoder's own error";
  EXPECT_TRUE(Is(bad.Credentials("owned:y").error(), errCannotDecrypt));
}

#ifndef _WIN32
TEST_F(AccountsTest, AnotherUsersKeyCannotOpenTheSecrets) {
  AccountStore s = load();
  ASSERT_TRUE(s.Upsert("owned", "bob", "pw", "", 1).ok());
  TestDir otherKeys;
  test::ScopedEnv otherUser("XDG_DATA_HOME", otherKeys.path());
  const AccountStore copied = load();
  ASSERT_EQ(copied.accounts().size(), 1u) << "the file loads normally";
  EXPECT_TRUE(Is(copied.Credentials("owned:bob").error(), errCannotDecrypt));
}
#endif

TEST_F(AccountsTest, DeletingTheLastAccountLeavesAnEmptyList) {
  AccountStore s = load();
  ASSERT_TRUE(s.Upsert("owned", "bob", "pw", "", 1).ok());
  ASSERT_FALSE(s.Delete("owned:bob"));
  EXPECT_EQ(fileText(), "{\n  \"accounts\": []\n}");
}

TEST_F(AccountsTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
  const std::string damaged = R"({"accounts":[{"username":"old","kind":"owned","secret":"s","addedAt":"oops"}]})";
  writeFile(damaged);
  AccountStore s = load();
  EXPECT_TRUE(s.accounts().empty());
  EXPECT_EQ(dir.entries(""), std::vector<std::string>{"accounts.json"}) << "loading writes nothing";
  ASSERT_TRUE(s.Upsert("owned", "new", "pw", "", 1).ok());
  const auto names = dir.entries("");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].rfind("accounts.json.bad-", 0), 0u);
  EXPECT_EQ(*platform::readFile(platform::joinPath(dir.path(), names[1])), damaged);
  EXPECT_EQ(load().accounts().size(), 1u);

  ASSERT_TRUE(s.Upsert("owned", "newer", "pw", "", 2).ok());
  EXPECT_EQ(dir.entries("").size(), 2u) << "kept once, then saved normally";
}

TEST(NormalizeUsername, TrimsAndLowerCases) {
  EXPECT_EQ(NormalizeUsername("  ÁNH Đức Ơn ƯU Ÿ  "), "ánh đức ơn ưu ÿ");
  EXPECT_EQ(NormalizeUsername("\tBob\n"), "bob");
}

TEST(Protect, RoundTripAndTamper) {
  TestDir keys;
  test::ScopedEnv env("XDG_DATA_HOME", keys.path());
  // An empty secret is never protected (saving refuses it), so the cases start at one byte.
  for (const std::string& plain : std::vector<std::string>{"k", "mật khẩu", std::string(4096, 'x')}) {
    auto sealed = platform::Protect(plain);
    ASSERT_TRUE(sealed.ok()) << sealed.error().message();
    EXPECT_EQ(sealed->find("mật khẩu"), std::string::npos);
    auto opened = platform::Unprotect(*sealed);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, plain);
    std::string tampered = *sealed;
    tampered.back() ^= 1;  // the authentication tag (libsodium) or signature (DPAPI) ends the blob
    EXPECT_FALSE(platform::Unprotect(tampered).ok());
  }
  EXPECT_FALSE(platform::Unprotect("").ok());
}

}  // namespace
}  // namespace klmr
