#include "core/autoqueue.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/loginerr.h"
#include "core/text.h"

namespace klmr {
namespace {

std::vector<QueueItem> kinds(std::initializer_list<const char*> ks) {
  std::vector<QueueItem> out;
  for (const char* k : ks) out.push_back(QueueItem{.Kind = k, .Name = std::string("Tên ") + k});
  return out;
}

AutoQueue makeQueue(std::initializer_list<const char*> ks) {
  auto q = NewAutoQueue(kinds(ks));
  EXPECT_TRUE(q.ok());
  return q.ok() ? *q : AutoQueue{};
}

AutoStatus seen(const std::string& kind, std::int64_t startedAt, const std::string& state, std::string err = {}) {
  return AutoStatus{.HasStatus = true, .Kind = kind, .Name = kind, .State = state, .StartedAt = startedAt, .Error = std::move(err)};
}

// A queue of "a", "b", "c" whose first item runs as the service's run started at 100.
AutoQueue runningFirst() {
  AutoQueue q = makeQueue({"a", "b", "c"});
  q.Started("a", 100);
  return q;
}

struct Case {
  const char* name;
  std::function<AutoQueue()> start;
  std::function<void(AutoQueue&)> event;
  std::vector<std::string> states;  // every item's state afterwards
  std::string itemNote;             // note of item 0
  int current;
  bool active;
  bool waiting;
  std::string queueNote;
};

const Error err503 = Error::API(503, "Máy chủ đang bảo trì, vui lòng thử lại sau");

class ItemMachine : public ::testing::TestWithParam<Case> {};

TEST_P(ItemMachine, MovesAsTheRulesSay) {
  const Case& c = GetParam();
  AutoQueue q = c.start();
  c.event(q);
  std::vector<std::string> states;
  for (const auto& it : q.Items) states.push_back(it.State);
  EXPECT_EQ(states, c.states);
  EXPECT_EQ(q.Items[0].Note, c.itemNote);
  EXPECT_EQ(q.Current, c.current);
  EXPECT_EQ(q.Active, c.active);
  EXPECT_EQ(q.Waiting, c.waiting);
  EXPECT_EQ(q.Note, c.queueNote);
}

const auto fresh = [] { return makeQueue({"a", "b", "c"}); };
const char* const kGone = "Máy chủ không còn giữ trợ thủ đang chạy (có thể vừa khởi động lại), hàng đợi dừng";
const char* const kOther = "Có trợ thủ khác được bật ngoài hàng đợi, hàng đợi dừng";
const char* const kLeft = "Nhân vật đã thoát game, hàng đợi dừng";

INSTANTIATE_TEST_SUITE_P(
    Queue, ItemMachine,
    ::testing::Values(
        Case{"started", fresh, [](AutoQueue& q) { q.Started("a", 100); },
             {"running", "pending", "pending"}, "", 0, true, false, ""},
        Case{"transient_once", fresh, [](AutoQueue& q) { EXPECT_FALSE(q.StartFailed(err503)); },
             {"pending", "pending", "pending"}, kRetryStart, 0, true, false, ""},
        Case{"transient_429_twice", fresh,
             [](AutoQueue& q) {
               EXPECT_FALSE(q.StartFailed(Error::API(429, "x")));
               EXPECT_FALSE(q.StartFailed(Error::API(429, "x")));
             },
             {"pending", "pending", "pending"}, kRetryStart, 0, true, false, ""},
        Case{"transient_third_moves_on", fresh,
             [](AutoQueue& q) {
               EXPECT_FALSE(q.StartFailed(err503));
               EXPECT_FALSE(q.StartFailed(err503));
               EXPECT_TRUE(q.StartFailed(err503));
             },
             {"error", "pending", "pending"}, err503.message(), 1, true, false, ""},
        Case{"network_third_bare_note", fresh,
             [](AutoQueue& q) {
               const Error net = networkError(Error::New("dial tcp: refused"));
               for (int i = 0; i < 3; ++i) (void)q.StartFailed(net);
             },
             {"error", "pending", "pending"}, "Không kết nối được máy chủ", 1, true, false, ""},
        Case{"success_resets_failures", fresh,
             [](AutoQueue& q) {
               (void)q.StartFailed(err503);
               (void)q.StartFailed(err503);
               q.Started("a", 100);
               EXPECT_EQ(q.failures(), 0);
             },
             {"running", "pending", "pending"}, "", 0, true, false, ""},
        Case{"other_assistant_runs", fresh,
             [](AutoQueue& q) { EXPECT_FALSE(q.StartFailed(Error::API(400, kOtherAssistantRuns))); },
             {"pending", "pending", "pending"}, kWaitOtherAssistant, 0, true, true, ""},
        Case{"not_in_game_at_start", fresh,
             [](AutoQueue& q) { EXPECT_FALSE(q.StartFailed(Error::API(400, kCharNotInGame))); },
             {"cancelled", "cancelled", "cancelled"}, "", 0, false, false, kCharNotInGame},
        Case{"unauthorised_at_start", fresh,
             [](AutoQueue& q) { EXPECT_FALSE(q.StartFailed(Error::API(401, "Mã hết hạn"))); },
             {"cancelled", "cancelled", "cancelled"}, "", 0, false, false, "Mã hết hạn"},
        Case{"other_start_error", fresh,
             [](AutoQueue& q) { EXPECT_TRUE(q.StartFailed(Error::API(400, "Cần VIP 5 trở lên"))); },
             {"error", "pending", "pending"}, "Cần VIP 5 trở lên", 1, true, false, ""},
        Case{"plain_error_is_not_transient", fresh,
             [](AutoQueue& q) { EXPECT_TRUE(q.StartFailed(Error::New("boom"))); },
             {"error", "pending", "pending"}, "boom", 1, true, false, ""},
        Case{"skip_pending", fresh, [](AutoQueue& q) { EXPECT_FALSE(q.RequestSkip()); },
             {"skipped", "pending", "pending"}, "", 1, true, false, ""},
        Case{"skip_waiting_clears_note", fresh,
             [](AutoQueue& q) {
               (void)q.StartFailed(Error::API(400, kOtherAssistantRuns));
               EXPECT_FALSE(q.RequestSkip());
             },
             {"skipped", "pending", "pending"}, "", 1, true, false, ""},
        Case{"same_run_done", runningFirst, [](AutoQueue& q) { q.Observe(seen("a", 100, "done")); },
             {"done", "pending", "pending"}, "", 1, true, false, ""},
        Case{"same_run_error", runningFirst,
             [](AutoQueue& q) { q.Observe(seen("a", 100, "error", "Hết bản đồ")); },
             {"error", "pending", "pending"}, "Hết bản đồ", 1, true, false, ""},
        Case{"same_run_running", runningFirst, [](AutoQueue& q) { q.Observe(seen("a", 100, "running")); },
             {"running", "pending", "pending"}, "", 0, true, false, ""},
        Case{"same_run_stopped_after_skip", runningFirst,
             [](AutoQueue& q) {
               EXPECT_TRUE(q.RequestSkip());
               q.Observe(seen("a", 100, "running"));
               EXPECT_EQ(q.Items[0].State, "running");
               q.Observe(seen("a", 100, "stopped"));
             },
             {"skipped", "pending", "pending"}, "", 1, true, false, ""},
        Case{"skip_then_done_is_done", runningFirst,
             [](AutoQueue& q) {
               EXPECT_TRUE(q.RequestSkip());
               q.Observe(seen("a", 100, "done"));
             },
             {"done", "pending", "pending"}, "", 1, true, false, ""},
        Case{"same_run_stopped_no_skip", runningFirst, [](AutoQueue& q) { q.Observe(seen("a", 100, "stopped")); },
             {"stopped", "cancelled", "cancelled"}, "", 0, false, false, "Trợ thủ đã bị dừng, hàng đợi dừng theo"},
        Case{"another_run_same_kind", runningFirst, [](AutoQueue& q) { q.Observe(seen("a", 160, "running")); },
             {"stopped", "cancelled", "cancelled"}, "", 0, false, false, kOther},
        Case{"another_kind", runningFirst, [](AutoQueue& q) { q.Observe(seen("z", 100, "running")); },
             {"stopped", "cancelled", "cancelled"}, "", 0, false, false, kOther},
        Case{"reply_without_status", runningFirst, [](AutoQueue& q) { q.Observe(AutoStatus{.Char = "Hồ"}); },
             {"stopped", "cancelled", "cancelled"}, "", 0, false, false, kGone},
        Case{"not_in_game_running", runningFirst, [](AutoQueue& q) { q.Observe(AutoStatus{.NotInGame = true}); },
             {"stopped", "cancelled", "cancelled"}, "", 0, false, false, kLeft},
        Case{"not_in_game_waiting", fresh,
             [](AutoQueue& q) {
               (void)q.StartFailed(Error::API(400, kOtherAssistantRuns));
               q.Observe(AutoStatus{.NotInGame = true});
             },
             {"cancelled", "cancelled", "cancelled"}, "", 0, false, false, kLeft},
        Case{"failed_read_changes_nothing", runningFirst,
             [](AutoQueue& q) { q.Observe(AutoStatus{.Failed = true, .NotInGame = true}); },
             {"running", "pending", "pending"}, "", 0, true, false, ""},
        Case{"pending_ignores_status", fresh, [](AutoQueue& q) { q.Observe(seen("z", 5, "running")); },
             {"pending", "pending", "pending"}, "", 0, true, false, ""},
        Case{"started_at_learned_from_status", [] {
               AutoQueue q = makeQueue({"a", "b", "c"});
               q.Started("other", 100);  // the reply named another kind: no start time taken
               return q;
             },
             [](AutoQueue& q) {
               q.Observe(seen("a", 300, "running"));
               EXPECT_EQ(q.Items[0].StartedAt, 300);
               q.Observe(seen("a", 300, "done"));
             },
             {"done", "pending", "pending"}, "", 1, true, false, ""},
        Case{"cancel_keeps_finished", [] {
               AutoQueue q = runningFirst();
               q.Observe(seen("a", 100, "done"));
               q.Started("b", 200);
               return q;
             },
             [](AutoQueue& q) { q.Cancel("Đã huỷ hàng đợi"); },
             {"done", "stopped", "cancelled"}, "", 1, false, false, "Đã huỷ hàng đợi"},
        Case{"inactive_ignores_everything", [] {
               AutoQueue q = runningFirst();
               q.Cancel("Đã huỷ hàng đợi");
               return q;
             },
             [](AutoQueue& q) {
               EXPECT_FALSE(q.StartFailed(Error::New("x")));
               EXPECT_FALSE(q.RequestSkip());
               q.Observe(AutoStatus{.NotInGame = true});
               EXPECT_FALSE(q.NeedStart().has_value());
             },
             {"stopped", "cancelled", "cancelled"}, "", 0, false, false, "Đã huỷ hàng đợi"},
        Case{"last_item_done_ends_queue", [] {
               AutoQueue q = makeQueue({"a"});
               q.Started("a", 100);
               return q;
             },
             [](AutoQueue& q) { q.Observe(seen("a", 100, "done")); },
             {"done"}, "", 0, false, false, kQueueFinished}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(AutoQueue, ThreeTransientFailuresOnTheLastItemEndTheQueue) {
  AutoQueue q = makeQueue({"a"});
  EXPECT_FALSE(q.StartFailed(err503));
  EXPECT_FALSE(q.StartFailed(err503));
  EXPECT_FALSE(q.StartFailed(err503));  // nothing left to start
  EXPECT_FALSE(q.Active);
  EXPECT_EQ(q.Note, kQueueFinished);
}

TEST(AutoQueue, WaitingClearedByStartAndBySkip) {
  AutoQueue q = makeQueue({"a", "b"});
  (void)q.StartFailed(Error::API(400, kOtherAssistantRuns));
  ASSERT_TRUE(q.Waiting);
  q.Started("a", 9);
  EXPECT_FALSE(q.Waiting);
  q.Observe(seen("a", 9, "done"));
  (void)q.StartFailed(Error::API(400, kOtherAssistantRuns));
  ASSERT_TRUE(q.Waiting);
  EXPECT_FALSE(q.RequestSkip());  // skipping the waiting item moves on and ends the wait
  EXPECT_FALSE(q.Waiting);
}

struct BuildCase {
  const char* name;
  std::vector<QueueItem> items;
  std::string error;  // empty: accepted
};

std::vector<QueueItem> many(std::size_t n) {
  std::vector<QueueItem> out(n, QueueItem{.Kind = "fishing"});
  return out;
}

class Building : public ::testing::TestWithParam<BuildCase> {};

TEST_P(Building, RefusesOrAccepts) {
  const auto& c = GetParam();
  auto q = NewAutoQueue(c.items);
  if (c.error.empty()) {
    ASSERT_TRUE(q.ok()) << q.error().message();
    EXPECT_TRUE(q->Active);
    EXPECT_EQ(q->Current, 0);
    EXPECT_EQ(q->Items.size(), c.items.size());
  } else {
    ASSERT_FALSE(q.ok());
    EXPECT_EQ(q.error().message(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Queue, Building,
    ::testing::Values(BuildCase{"none", {}, "Chưa chọn trợ thủ nào"}, BuildCase{"thirty", many(30), ""},
                      BuildCase{"thirty_one", many(31), "Chỉ xếp được tối đa 30 trợ thủ một lần"},
                      BuildCase{"kind_of_spaces", {{.Kind = "a"}, {.Kind = " \t "}}, "Trợ thủ không hợp lệ"},
                      BuildCase{"kind_33_bytes", {{.Kind = std::string(33, 'k')}}, "Trợ thủ không hợp lệ"},
                      BuildCase{"kind_32_bytes_padded", {{.Kind = " " + std::string(32, 'k') + " "}}, ""}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(AutoQueue, ItemFieldsAreBounded) {
  std::string name81;
  for (int i = 0; i < 81; ++i) name81 += "ớ";
  QueueItem big{.Kind = " fishing ", .Name = name81};
  for (int i = 0; i < 20; ++i) big.Params["k" + std::to_string(10 + i)] = "v";
  QueueItem odd{.Kind = "sweep", .Name = "  "};
  odd.Params[""] = "empty key";
  odd.Params[std::string(33, 'x')] = "long key";
  odd.Params["long"] = std::string(401, 'v');
  odd.Params["edge"] = std::string(400, 'v');
  odd.Params[" spaced "] = " kept ";
  auto q = NewAutoQueue({big, odd});
  ASSERT_TRUE(q.ok());
  const auto& a = q->Items[0];
  EXPECT_EQ(a.Kind, "fishing");
  EXPECT_EQ(runeCount(a.Name), 80u);
  EXPECT_EQ(a.Name, name81.substr(0, name81.size() - std::string("ớ").size()));
  EXPECT_EQ(a.Params.size(), 16u);
  const auto& b = q->Items[1];
  EXPECT_EQ(b.Name, "sweep");
  EXPECT_EQ(b.Params, (std::map<std::string, std::string>{{" spaced ", " kept "}, {"edge", std::string(400, 'v')}}));
  EXPECT_EQ(b.State, "pending");
}

TEST(AutoQueue, RemainingGivesFreshUnfinishedItems) {
  auto built = NewAutoQueue({{.Kind = "a", .Params = {{"x", "1"}}}, {.Kind = "b"}, {.Kind = "c", .Params = {{"y", "2"}}}});
  ASSERT_TRUE(built.ok());
  AutoQueue q = *built;
  q.Started("a", 5);
  q.Observe(seen("a", 5, "done"));
  q.Started("b", 6);
  const auto rest = q.Remaining();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].Kind, "b");
  EXPECT_EQ(rest[0].State, "");
  EXPECT_EQ(rest[0].StartedAt, 0);
  EXPECT_EQ(rest[1].Params.at("y"), "2");
}

TEST(AutoQueue, SnapshotJsonShowsOnlySetKeysAndNoParams) {
  auto built = NewAutoQueue({{.Kind = "a", .Name = "A", .Params = {{"secret", "1"}}}, {.Kind = "b", .Name = "B"}});
  ASSERT_TRUE(built.ok());
  AutoQueue q = *built;
  EXPECT_EQ(encodeCompact(toJSON(q.Snapshot())),
            R"({"items":[{"kind":"a","name":"A","state":"pending"},{"kind":"b","name":"B","state":"pending"}],)"
            R"("current":0,"active":true})" "\n");
  (void)q.StartFailed(Error::API(400, kOtherAssistantRuns));
  q.Started("a", 77);
  (void)q.RequestSkip();
  q.Cancel("Đã huỷ hàng đợi");
  const AutoQueue snap = q.Snapshot();
  EXPECT_FALSE(snap.skipRequested());
  EXPECT_TRUE(snap.Items[0].Params.empty());
  EXPECT_EQ(encodeCompact(toJSON(snap)),
            R"({"items":[{"kind":"a","name":"A","state":"stopped","startedAt":77},{"kind":"b","name":"B","state":"cancelled"}],)"
            R"("current":0,"active":false,"note":"Đã huỷ hàng đợi"})" "\n");
  AutoQueue waiting = *NewAutoQueue({{.Kind = "a"}});
  (void)waiting.StartFailed(Error::API(400, kOtherAssistantRuns));
  EXPECT_EQ(toJSON(waiting.Snapshot())["waiting"], true);
  EXPECT_EQ(toJSON(waiting.Snapshot())["items"][0]["note"], kWaitOtherAssistant);
}

}  // namespace
}  // namespace klmr
