// Saving, editing, deleting and sharing accounts through the page's API against the simulated service.
#include <gtest/gtest.h>

#include "app/api.h"
#include "core/base64.h"
#include "launcher_fixture.h"

namespace klmr::app {
namespace {

class AccountsApiTest : public test::LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    service->addAccount("alice", "secret1");
    service->addAccount("bob", "hunter2");
  }

  Json save(const std::string& user, const std::string& pw, const std::string& title = "",
            const std::string& originalId = "") {
    return post("/api/accounts/save", {{"username", user}, {"password", pw}, {"title", title}, {"originalId", originalId}});
  }
  std::vector<std::string> listedIds() {
    std::vector<std::string> ids;
    const Json s = state();
    for (const auto& a : s["accounts"]) ids.push_back(a["id"]);
    return ids;
  }
  // A share link for a username as the service would make it.
  static std::string linkFor(const std::string& user) {
    std::string code = base64Encode(user + ":k1");
    for (char& c : code) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (code.back() == '=') code.pop_back();
    return "klmr://share/" + code;
  }
};

TEST_F(AccountsApiTest, AddChecksThePasswordAndKeepsTheToken) {
  EXPECT_EQ(save("  Alice ", "secret1", "Main"),
            Json({{"ok", true}, {"id", "owned:alice"}, {"username", "alice"}, {"checked", true}}));
  const Json s = state();
  ASSERT_EQ(s["accounts"].size(), 1u);
  EXPECT_EQ(s["accounts"][0]["title"], "Main");
  EXPECT_FALSE(s["accounts"][0].contains("secret"));
  EXPECT_EQ(s["highlight"], "") << "this process's own saves are never highlighted";

  const std::string token = takeVerifiedToken(*app, "owned:alice");
  EXPECT_EQ(service->tokens("alice"), std::vector<std::string>{token}) << "the checked token is kept for the next play";
  EXPECT_EQ(takeVerifiedToken(*app, "owned:alice"), "") << "used once";
}

TEST_F(AccountsApiTest, FailedChecksStoreNothing) {
  Json r = save("alice", "wrong");
  EXPECT_EQ(r["error"], "Sai tên tài khoản hoặc mật khẩu.");
  EXPECT_EQ(r["code"], "bad_login");
  EXPECT_EQ(r["network"], false);

  r = save("alice", "");
  EXPECT_EQ(r["error"], "Nhập tên đăng nhập và mật khẩu");
  EXPECT_EQ(r["code"], "other");

  for (int i = 0; i < sim::SimService::kOrigins; ++i) service->addFault(i, sim::Fault::drop());
  r = save("alice", "secret1");
  EXPECT_EQ(r["error"], "Không kết nối được máy chủ nên chưa kiểm tra được mật khẩu. Hãy kiểm tra mạng rồi thử lại.");
  EXPECT_EQ(r["code"], "network");
  EXPECT_EQ(r["network"], true);
  service->clearFaults();

  for (int i = 0; i < sim::SimService::kOrigins; ++i) service->addFault(i, sim::Fault::status(503));
  r = save("alice", "secret1");
  EXPECT_EQ(r["code"], "server");
  service->clearFaults();

  EXPECT_TRUE(listedIds().empty());
  EXPECT_FALSE(platform::fileExists(platform::joinPath(app->dataDir, "accounts.json")));
}

TEST_F(AccountsApiTest, EditKeepsTheStoredPasswordWithoutAskingTheService) {
  ASSERT_EQ(save("alice", "secret1")["ok"], true);
  const std::size_t before = serviceRequests();
  EXPECT_EQ(save("alice", "", "Renamed label", "owned:alice"),
            Json({{"ok", true}, {"id", "owned:alice"}, {"username", "alice"}, {"checked", false}}));
  EXPECT_EQ(serviceRequests(), before);
  EXPECT_EQ(state()["accounts"][0]["title"], "Renamed label");
}

TEST_F(AccountsApiTest, RenameChecksTheStoredPasswordUnderTheNewName) {
  service->addAccount("alice2", "secret1");
  ASSERT_EQ(save("alice", "secret1")["ok"], true);
  ASSERT_EQ(save("bob", "hunter2")["ok"], true);
  (void)takeVerifiedToken(*app, "owned:alice");
  const Json r = save("Alice2", "", "", "owned:alice");
  EXPECT_EQ(r, Json({{"ok", true}, {"id", "owned:alice2"}, {"username", "alice2"}, {"checked", true}}));
  std::lock_guard lock(app->mu);
  ASSERT_EQ(app->accounts.accounts().size(), 2u);
  EXPECT_EQ(app->accounts.accounts()[1].id, "owned:alice2") << "a renamed account goes to the end";
  EXPECT_EQ(app->accounts.accounts()[1].lastUsed, 0);
  EXPECT_EQ(app->verified.count("owned:alice"), 0u);
}

TEST_F(AccountsApiTest, SharedAccountsOnlyChangeTheirTitleAndCannotBeShared) {
  Json r = post("/api/accounts/import", {{"link", linkFor("Carol")}});
  EXPECT_EQ(r, Json({{"ok", true}, {"id", "shared:carol"}, {"username", "carol"}}));
  const std::size_t before = serviceRequests();
  r = save("mallory", "pw", "Bạn Carol", "shared:carol");
  EXPECT_EQ(r, Json({{"ok", true}, {"id", "shared:carol"}}));
  EXPECT_EQ(listedIds(), std::vector<std::string>{"shared:carol"});

  r = post("/api/share/create", {{"id", "shared:carol"}, {"label", "x"}});
  EXPECT_EQ(r["error"], "Chỉ chủ tài khoản mới chia sẻ được");
  EXPECT_EQ(serviceRequests(), before) << "no traffic for a refused share";

  // A new link for the same user replaces the code and keeps the label.
  ASSERT_EQ(post("/api/accounts/import", {{"link", "  <" + linkFor("carol") + ">  "}})["ok"], true);
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->accounts.accounts()[0].title, "Bạn Carol");
  EXPECT_EQ(app->highlight, "shared:carol");
}

TEST_F(AccountsApiTest, ImportRefusesBadLinks) {
  for (const std::string& link : std::vector<std::string>{"https://kalmiro.example.com/", "klmr://share/%%%",
                                                          std::string(200000, 'A'), std::string("\x01\x7f", 2)}) {
    const Json r = post("/api/accounts/import", {{"link", link}});
    EXPECT_EQ(r["ok"], false);
    EXPECT_TRUE(r["error"] == "Link chia sẻ không hợp lệ" || r["error"] == "http: request body too large") << r;
  }
  EXPECT_EQ(post("/api/accounts/import", {{"link", 5}})["ok"], false);
  EXPECT_EQ(postText("/api/accounts/import", "{\"link\":\"\xff\xfe\"}")["ok"], false) << "not UTF-8";
  EXPECT_TRUE(listedIds().empty());
}

TEST_F(AccountsApiTest, ShareCreateListRevoke) {
  ASSERT_EQ(save("bob", "hunter2")["ok"], true);
  const Json created = post("/api/share/create", {{"id", "owned:bob"}, {"label", "Cho em"}});
  ASSERT_EQ(created["ok"], true) << created;
  EXPECT_EQ(created["link"], "klmr://share/" + created["code"].get<std::string>());

  Json listed = post("/api/share/list", {{"id", "owned:bob"}});
  ASSERT_EQ(listed["keys"].size(), 1u) << listed;
  EXPECT_EQ(listed["keys"][0]["label"], "Cho em");
  EXPECT_EQ(listed["keys"][0]["revoked"], false);

  const Json keyId = listed["keys"][0]["id"];
  EXPECT_EQ(postText("/api/share/revoke", R"({"id":"owned:bob","keyId":)" + keyId.dump() + "}"), Json({{"ok", true}}));
  const auto revokes = service->requests(0, "/account/api/share/revoke");
  ASSERT_EQ(revokes.size(), 1u);
  EXPECT_NE(revokes[0].body.find("\"id\":" + keyId.dump()), std::string::npos) << "the key id goes back as it came";
  EXPECT_EQ(post("/api/share/list", {{"id", "owned:bob"}})["keys"][0]["revoked"], true);

  EXPECT_EQ(post("/api/share/list", {{"id", "owned:nobody"}})["error"], "Không tìm thấy tài khoản");
}

TEST_F(AccountsApiTest, DeleteAndOutsideChanges) {
  ASSERT_EQ(save("alice", "secret1")["ok"], true);
  EXPECT_EQ(post("/api/accounts/delete", {{"id", "owned:nobody"}})["error"], "Không tìm thấy tài khoản");
  EXPECT_EQ(post("/api/accounts/delete", {{"id", "owned:alice"}}), Json({{"ok", true}}));
  EXPECT_TRUE(listedIds().empty());

  // Another launcher process imports a link into the same file.
  auto other = newLauncher();
  ASSERT_TRUE(importShare(*other, linkFor("dave")).ok());
  const Json s = state();
  EXPECT_EQ(s["highlight"], "shared:dave");
  ASSERT_EQ(s["accounts"].size(), 1u);
  EXPECT_EQ(state()["highlight"], "shared:dave") << "the highlight stays";
}

}  // namespace
}  // namespace klmr::app
