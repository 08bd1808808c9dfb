// Discord presence without Discord: frames, replies, the configuration merge and the activity, and the
// fetches against a fake HTTP client.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "fake_clock.h"
#include "fake_http.h"
#include "presence/config.h"
#include "presence/frame.h"
#include "presence/ipc.h"
#include "presence/run.h"

namespace klmr::presence {
namespace {

// A reader over fixed bytes that counts what was asked of it.
struct BytesReader {
  std::string bytes;
  std::size_t at = 0;
  std::size_t asked = 0;
  Error operator()(char* buf, std::size_t n) {
    asked += n;
    if (bytes.size() - at < n) return Error::New("EOF");
    std::memcpy(buf, bytes.data() + at, n);
    at += n;
    return {};
  }
};

std::string header(std::uint32_t opcode, std::uint32_t length) {
  std::string h;
  for (std::uint32_t v : {opcode, length}) {
    for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  return h;
}

TEST(PresenceFrame, EncodesOpcodeAndByteLengthLittleEndian) {
  EXPECT_EQ(encodeFrame(kOpClose, Json::object()).valueOr(""), header(2, 2) + "{}");
  const std::string hello = R"({"v":1,"client_id":"Kalmirô"})";
  EXPECT_EQ(encodeFrame(kOpHandshake, Json{{"v", 1}, {"client_id", "Kalmirô"}}).valueOr(""),
            header(0, static_cast<std::uint32_t>(hello.size())) + hello);
  EXPECT_TRUE(encodeFrame(kOpFrame, Json("bad \xff utf-8")).error().message().starts_with("discord ipc: "));
}

TEST(PresenceFrame, ReadsUpToTheLimitAndRefusesMoreUnread) {
  struct Case {
    std::uint32_t length;
    bool accepted;
    std::string error;
  };
  const Case cases[] = {
      {0, true, ""},
      {kMaxPayload, true, ""},
      {kMaxPayload + 1, false, "discord ipc: bad frame length 1048577"},
      {0xffffffffu, false, "discord ipc: bad frame length -1"},
  };
  for (const auto& c : cases) {
    BytesReader r{header(1, c.length) + std::string(c.accepted ? c.length : 16, 'x')};
    auto f = readFrame(std::ref(r));
    EXPECT_EQ(f.ok(), c.accepted) << c.length;
    if (c.accepted) {
      EXPECT_EQ(f->opcode, 1);
      EXPECT_EQ(f->payload.size(), c.length);
    } else {
      EXPECT_EQ(f.error().message(), c.error);
      EXPECT_EQ(r.asked, 8u) << "the payload of a refused frame was read";
    }
  }
  BytesReader cut{header(1, 10) + "abc"};
  EXPECT_FALSE(readFrame(std::ref(cut)).ok());
}

TEST(PresenceFrame, OnlyAnErrorEventIsARefusal) {
  EXPECT_FALSE(checkReply(R"({"cmd":"DISPATCH","evt":"READY","data":{}})"));
  EXPECT_FALSE(checkReply(R"({"cmd":"SET_ACTIVITY","data":{}})"));
  EXPECT_FALSE(checkReply(R"({"evt":"error"})"));
  const Error refused = checkReply(R"({"evt":"ERROR","data":{"code":4000,"message":"bad"}})");
  EXPECT_TRUE(Is(refused, errRequestRejected));
  EXPECT_EQ(refused.message(), R"(discord ipc: request rejected: {"code":4000,"message":"bad"})");
  EXPECT_TRUE(checkReply("{\"evt\":"));
  EXPECT_TRUE(checkReply(R"({"evt":5})"));
}

// An endpoint that answers from a script and keeps what was written to it.
class ScriptedPipe final : public platform::DiscordPipe {
 public:
  ScriptedPipe(std::string answers, std::shared_ptr<std::string> written)
      : in_{std::move(answers)}, written_(std::move(written)) {}
  Error readExact(char* buf, std::size_t n, std::chrono::milliseconds) override { return in_(buf, n); }
  Error write(std::string_view bytes) override {
    *written_ += bytes;
    return {};
  }
  bool alive() override { return true; }

 private:
  BytesReader in_;
  std::shared_ptr<std::string> written_;
};

std::string reply(std::int32_t opcode, const std::string& payload) {
  return header(static_cast<std::uint32_t>(opcode), static_cast<std::uint32_t>(payload.size())) + payload;
}

TEST(PresenceDial, TriesEachIndexAndClosesAFailedHandshakeFirst) {
  const std::string closeFrame = header(2, 2) + "{}";
  struct Case {
    const char* what;
    std::string answer;  // of the pipe at index 2; index 3 answers READY
    int connectedAt;
    bool closedBeforeNext;
  };
  const Case cases[] = {
      {"ready", reply(1, R"({"evt":"READY"})"), 2, false},
      {"refused", reply(1, R"({"evt":"ERROR","data":{"code":4000}})"), 3, true},
      {"closed", reply(2, R"({"code":4004})"), 3, true},
      {"unknown opcode", reply(7, "{}"), 3, true},
      {"cut", "\x01\x00", 3, true},
  };
  for (const auto& c : cases) {
    std::vector<std::shared_ptr<std::string>> written(10);
    int opened = -1;
    auto open = [&](int index) -> Result<std::unique_ptr<platform::DiscordPipe>> {
      if (index < 2) return Error::New("no pipe " + std::to_string(index));
      written[index] = std::make_shared<std::string>();
      opened = index;
      return std::unique_ptr<platform::DiscordPipe>(std::make_unique<ScriptedPipe>(
          index == 2 ? c.answer : reply(1, R"({"evt":"READY"})"), written[index]));
    };
    auto conn = dialDiscord(Context::background(), "123", open);
    ASSERT_TRUE(conn.ok()) << c.what;
    EXPECT_EQ(opened, c.connectedAt) << c.what;
    const std::string hello = encodeFrame(kOpHandshake, Json{{"v", 1}, {"client_id", "123"}}).valueOr("");
    EXPECT_EQ(*written[2], c.closedBeforeNext ? hello + closeFrame : hello) << c.what;
  }
  auto none = dialDiscord(Context::background(), "123", [](int i) -> Result<std::unique_ptr<platform::DiscordPipe>> {
    return Error::New("no pipe " + std::to_string(i));
  });
  EXPECT_EQ(none.error().message(), "no pipe 9");
}

TEST(PresenceDial, StopsBetweenPipesOnceTheContextEnds) {
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::vector<int> tried;
  auto dialed = dialDiscord(ctx, "123", [&, cancel = cancel](int index) -> Result<std::unique_ptr<platform::DiscordPipe>> {
    tried.push_back(index);
    if (index == 2) cancel();  // the runner is stopped while this pipe hangs
    return Error::New("no pipe " + std::to_string(index));
  });
  EXPECT_EQ(tried, (std::vector<int>{0, 1, 2}));
  ASSERT_FALSE(dialed.ok());
  EXPECT_TRUE(Is(dialed.error(), errCanceled)) << dialed.error().message();
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The runner on a clock the test moves, with a Discord that accepts everything and a service whose
// requests are counted.
class PresenceTimers : public ::testing::Test {
 protected:
  PresenceTimers() {
    setup_.http = &http_;
    setup_.presenceURL = "https://x/s/sv/presence.json";
    setup_.defaults = defaultPresence("https://x/status");
    setup_.open = [this](int) -> Result<std::unique_ptr<platform::DiscordPipe>> {
      std::string answers = reply(1, R"({"evt":"READY"})");
      for (int i = 0; i < 100; ++i) answers += reply(1, R"({"cmd":"SET_ACTIVITY"})");
      return std::unique_ptr<platform::DiscordPipe>(std::make_unique<ScriptedPipe>(answers, written_));
    };
    auto [ctx, cancel] = Context::withCancel(clock_->background());
    cancel_ = cancel;
    runner_ = std::thread([this, ctx = ctx] { presence::Run(ctx, 7, setup_); });
  }
  ~PresenceTimers() override {
    cancel_();
    runner_.join();
  }

  std::size_t fetches(const std::string& part) const {
    std::size_t n = 0;
    for (const auto& url : http_.urls()) n += url.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  std::size_t activities() const { return occurrences(*written_, "SET_ACTIVITY"); }
  // Moves the time on and waits until the runner sleeps again.
  void advance(std::chrono::seconds d) {
    clock_->advance(d);
    ASSERT_TRUE(clock_->awaitWaits(++waits_)) << "the runner did not go back to sleep";
  }
  void started() { ASSERT_TRUE(clock_->awaitWaits(++waits_)) << "the runner did not start"; }

  std::shared_ptr<test::FakeClock> clock_ = test::FakeClock::create();
  std::shared_ptr<std::string> written_ = std::make_shared<std::string>();
  test::FakeHttp http_{[](const Context&, const platform::HttpRequest&, std::atomic<bool>&) {
    return test::answer(200, R"({"ok":true,"online":5})");
  }};
  RunnerSetup setup_;  // the product's periods: 20 s, 5 min, 30 s
  Canceller cancel_;
  std::thread runner_;
  std::size_t waits_ = 0;
};

TEST_F(PresenceTimers, ALateTickIsTakenOnceAndTheNextComesOnePeriodAfterIt) {
  started();
  ASSERT_EQ(fetches("/status?"), 1u);
  ASSERT_EQ(fetches("/presence.json?"), 1u);
  ASSERT_EQ(activities(), 1u);

  // Ten minutes and ten seconds without a wake-up (a machine that slept): one of each, not a burst.
  advance(std::chrono::seconds(610));
  EXPECT_EQ(fetches("/status?"), 2u) << "missed online ticks were replayed";
  EXPECT_EQ(fetches("/presence.json?"), 2u) << "missed presence-file ticks were replayed";
  EXPECT_EQ(activities(), 2u) << "only the presence-file tick pushes; the count stayed the same";

  // The next online tick is 30 s after the late one, not on the old grid.
  advance(std::chrono::seconds(29));
  EXPECT_EQ(fetches("/status?"), 2u);
  advance(std::chrono::seconds(1));
  EXPECT_EQ(fetches("/status?"), 3u);
  advance(std::chrono::seconds(30));
  EXPECT_EQ(fetches("/status?"), 4u);
  EXPECT_EQ(fetches("/presence.json?"), 2u);
  EXPECT_EQ(activities(), 2u);
}

TEST(PresenceConfig, RemoteValuesReplaceOnlyWhenNotEmpty) {
  const PresenceConfig base = defaultPresence("https://kalmiro.example.com/status");
  PresenceConfig remote;
  ASSERT_FALSE(decodeJSON(Json::parse(R"({"state":"Máy chủ 2","discordUrl":"","unknown":1})"), remote));
  const PresenceConfig merged = merge(base, remote);
  EXPECT_EQ(merged.State, "Máy chủ 2");
  EXPECT_EQ(merged.DiscordURL, base.DiscordURL);
  EXPECT_EQ(merged.Details, "Đang online: %d người chơi");
  EXPECT_EQ(merged.StatusURL, "https://kalmiro.example.com/status");
  EXPECT_TRUE(decodeJSON(Json::parse(R"({"state":5})"), remote));
  EXPECT_TRUE(decodeJSON(Json::parse("[]"), remote));
}

TEST(PresenceConfig, DetailsNeverUseTheRemoteTextAsAFormat) {
  EXPECT_EQ(detailsText("Đang online: %d người chơi", 1234), "Đang online: 1234 người chơi");
  EXPECT_EQ(detailsText("Đang online: %d người chơi", -1), "Đang chơi");
  EXPECT_EQ(detailsText("%d / %d %s %n", 7), "7 / %d %s %n");
  EXPECT_EQ(detailsText("Không có số", 7), "Không có số");
}

TEST(PresenceConfig, ActivityLeavesOutWhatIsEmpty) {
  PresenceConfig c = defaultPresence("s");
  c.DiscordURL = "https://discord.example/x";
  c.HomeURL = "https://kalmiro.example.com/";
  const Json full = toJSON(buildActivity(5, 1700000000, c));
  EXPECT_EQ(full.dump(), Json::parse(R"({"details":"Đang online: 5 người chơi","state":"Máy chủ Kalmirô",
      "timestamps":{"start":1700000000},
      "assets":{"large_image":"logo","large_text":"Kalmirô","small_image":")" + c.SmallImage + R"(","small_text":"Kalmirô"},
      "buttons":[{"label":"Tham gia Discord","url":"https://discord.example/x"},{"label":"Trang chủ","url":"https://kalmiro.example.com/"}],
      "instance":true})").dump());

  struct Case {
    const char* what;
    std::string largeImage, smallImage, discordURL, homeURL;
    const char* assets;
    const char* buttons;
  };
  const Case cases[] = {
      {"no targets, no buttons", "logo", "s.png", "", "", R"({"large_image":"logo","large_text":"Kalmirô","small_image":"s.png","small_text":"Kalmirô"})", nullptr},
      {"home only", "logo", "", "", "h", R"({"large_image":"logo","large_text":"Kalmirô"})", R"([{"label":"Trang chủ","url":"h"}])"},
      {"no large image, no assets", "", "s.png", "d", "", nullptr, R"([{"label":"Tham gia Discord","url":"d"}])"},
  };
  for (const auto& k : cases) {
    c.LargeImage = k.largeImage;
    c.SmallImage = k.smallImage;
    c.DiscordURL = k.discordURL;
    c.HomeURL = k.homeURL;
    const Json a = toJSON(buildActivity(-1, 1, c));
    EXPECT_EQ(a["details"], "Đang chơi") << k.what;
    EXPECT_EQ(a.contains("assets") ? a["assets"].dump() : "", k.assets ? Json::parse(k.assets).dump() : "") << k.what;
    EXPECT_EQ(a.contains("buttons") ? a["buttons"].dump() : "", k.buttons ? Json::parse(k.buttons).dump() : "") << k.what;
    EXPECT_EQ(a["instance"], true);
  }
}

TEST(PresenceFetch, StatusAndPresenceFileFailuresKeepWhatWasThere) {
  using platform::HttpAnswer;
  struct Case {
    const char* what;
    Result<HttpAnswer> answer;
    std::int64_t online;
    std::string state;
  };
  const PresenceConfig base = defaultPresence("s");
  const Case cases[] = {
      {"good", test::answer(200, R"({"ok":true,"online":1234,"state":"S2"})"), 1234, "S2"},
      {"not ok", test::answer(200, R"({"ok":false,"online":9})"), -1, base.State},
      {"404", test::answer(404, R"({"ok":true,"online":9,"state":"S3"})"), -1, base.State},
      {"not JSON", test::answer(200, "<html>"), -1, base.State},
      {"wrong type", test::answer(200, R"({"ok":true,"online":"9","state":7})"), -1, base.State},
      {"transport", Error::New("refused"), -1, base.State},
  };
  for (const auto& c : cases) {
    test::FakeHttp http([&](const Context&, const platform::HttpRequest&, std::atomic<bool>&) { return c.answer; });
    EXPECT_EQ(fetchOnline(Context::background(), http, "https://x/status"), c.online) << c.what;
    EXPECT_EQ(fetchConfig(Context::background(), http, "https://x/s/sv/presence.json", base).State, c.state) << c.what;
    const auto req = http.requests().front();
    EXPECT_TRUE(req.url.starts_with("https://x/status?t=")) << req.url;
    EXPECT_EQ(req.headers, (decltype(req.headers){{"Cache-Control", "no-cache"}}));
  }
}

}  // namespace
}  // namespace klmr::presence
