#include "core/autoqueue.h"

#include "core/loginerr.h"
#include "core/text.h"

namespace klmr {

const char* const kQueueFinished = "Đã chạy xong hàng đợi";
const char* const kWaitOtherAssistant = "Chờ trợ thủ đang chạy dừng";
const char* const kRetryStart = "Không bật được, sẽ thử lại";
const char* const kOtherAssistantRuns = "Nhân vật đang chạy một trợ thủ khác";
const char* const kCharNotInGame = "Nhân vật chưa vào game";

namespace {

constexpr std::size_t kMaxKindBytes = 32;
constexpr std::size_t kMaxNameRunes = 80;
constexpr std::size_t kMaxParams = 16;
constexpr std::size_t kMaxParamKeyBytes = 32;
constexpr std::size_t kMaxParamValueBytes = 400;
constexpr int kMaxStartFailures = 3;

std::string firstRunes(const std::string& s, std::size_t n) {
  const auto runes = decodeRunes(s);
  if (runes.size() <= n) return s;
  return s.substr(0, runes[n].pos);
}

bool transient(const Error& err) {
  if (Is(err, errNetwork)) return true;
  const APIError* api = AsAPIError(err);
  return api != nullptr && (api->status >= 500 || api->status == 429);
}

}  // namespace

Result<AutoQueue> NewAutoQueue(const std::vector<QueueItem>& items) {
  if (items.empty()) return Error::New("Chưa chọn trợ thủ nào");
  if (items.size() > kMaxQueueItems) return Error::New("Chỉ xếp được tối đa 30 trợ thủ một lần");
  AutoQueue q;
  q.Items.reserve(items.size());
  for (const QueueItem& in : items) {
    QueueItem it;
    it.Kind = trimSpace(in.Kind);
    if (it.Kind.empty() || it.Kind.size() > kMaxKindBytes) return Error::New("Trợ thủ không hợp lệ");
    it.Name = trimSpace(in.Name);
    if (it.Name.empty()) it.Name = it.Kind;
    it.Name = firstRunes(it.Name, kMaxNameRunes);
    for (const auto& [k, v] : in.Params) {
      if (it.Params.size() >= kMaxParams) break;
      if (k.empty() || k.size() > kMaxParamKeyBytes || v.size() > kMaxParamValueBytes) continue;
      it.Params[k] = v;
    }
    it.State = "pending";
    q.Items.push_back(std::move(it));
  }
  q.Active = true;
  return q;
}

QueueItem* AutoQueue::current() {
  if (Current < 0 || static_cast<std::size_t>(Current) >= Items.size()) return nullptr;
  return &Items[static_cast<std::size_t>(Current)];
}

const QueueItem* AutoQueue::current() const { return const_cast<AutoQueue*>(this)->current(); }

void AutoQueue::advance() {
  ++Current;
  skip_ = false;
  failures_ = 0;
  Waiting = false;
  if (static_cast<std::size_t>(Current) >= Items.size()) {
    Current = Items.empty() ? 0 : static_cast<int>(Items.size()) - 1;
    Active = false;
    Note = kQueueFinished;
  }
}

void AutoQueue::Cancel(const std::string& note) {
  Active = false;
  Waiting = false;
  skip_ = false;
  Note = note;
  for (std::size_t i = Current < 0 ? 0 : static_cast<std::size_t>(Current); i < Items.size(); ++i) {
    QueueItem& it = Items[i];
    if (it.State == "pending") {
      it.State = "cancelled";
      if (static_cast<int>(i) == Current) it.Note.clear();
    } else if (it.State == "running") {
      it.State = "stopped";
    }
  }
}

bool AutoQueue::CurrentRunning() const {
  const QueueItem* it = current();
  return it != nullptr && it->State == "running";
}

std::optional<QueueItem> AutoQueue::NeedStart() const {
  const QueueItem* it = current();
  if (!Active || it == nullptr || it->State != "pending") return std::nullopt;
  return *it;
}

void AutoQueue::Started(const std::string& kind, std::int64_t startedAt) {
  QueueItem* it = current();
  if (it == nullptr) return;
  it->State = "running";
  it->Note.clear();
  if (kind == it->Kind) it->StartedAt = startedAt;
  Waiting = false;
  failures_ = 0;
}

void AutoQueue::Observe(const AutoStatus& s) {
  if (!Active || s.Failed) return;
  if (s.NotInGame) {
    Cancel("Nhân vật đã thoát game, hàng đợi dừng");
    return;
  }
  QueueItem* it = current();
  if (it == nullptr || it->State != "running") return;
  if (!s.HasStatus) {
    Cancel("Máy chủ không còn giữ trợ thủ đang chạy (có thể vừa khởi động lại), hàng đợi dừng");
    return;
  }
  if (it->StartedAt == 0 && s.Kind == it->Kind) it->StartedAt = s.StartedAt;
  if (s.Kind != it->Kind || s.StartedAt != it->StartedAt) {
    Cancel("Có trợ thủ khác được bật ngoài hàng đợi, hàng đợi dừng");
    return;
  }
  if (s.State == "running") return;
  if (s.State == "done") {
    it->State = "done";
    advance();
  } else if (s.State == "error") {
    it->State = "error";
    it->Note = s.Error;
    advance();
  } else if (skip_) {
    it->State = "skipped";
    advance();
  } else {
    Cancel("Trợ thủ đã bị dừng, hàng đợi dừng theo");
  }
}

bool AutoQueue::StartFailed(const Error& err) {
  QueueItem* it = current();
  if (!Active || it == nullptr) return false;
  const std::string text = err.message();
  const APIError* api = AsAPIError(err);
  if (transient(err)) {
    ++failures_;
    if (failures_ < kMaxStartFailures) {
      it->State = "pending";
      it->Note = kRetryStart;
      return false;
    }
    it->State = "error";
    it->Note = Is(err, errNetwork) ? errNetwork.message() : text;
    advance();
    return Active;
  }
  if (api != nullptr && api->message == kOtherAssistantRuns) {
    Waiting = true;
    it->Note = kWaitOtherAssistant;
    return false;
  }
  if (api != nullptr && (api->message == kCharNotInGame || api->status == 401)) {
    Cancel(text);
    return false;
  }
  it->State = "error";
  it->Note = text;
  advance();
  return Active;
}

bool AutoQueue::RequestSkip() {
  QueueItem* it = current();
  if (!Active || it == nullptr) return false;
  if (it->State == "running") {
    skip_ = true;
    return true;
  }
  it->State = "skipped";
  it->Note.clear();
  advance();
  return false;
}

std::vector<QueueItem> AutoQueue::Remaining() const {
  std::vector<QueueItem> out;
  for (std::size_t i = Current < 0 ? 0 : static_cast<std::size_t>(Current); i < Items.size(); ++i) {
    const QueueItem& it = Items[i];
    if (it.State != "pending" && it.State != "running") continue;
    out.push_back(QueueItem{.Kind = it.Kind, .Name = it.Name, .Params = it.Params});
  }
  return out;
}

AutoQueue AutoQueue::Snapshot() const {
  AutoQueue s;
  s.Items.reserve(Items.size());
  for (const QueueItem& it : Items) {
    s.Items.push_back(QueueItem{.Kind = it.Kind, .Name = it.Name, .State = it.State, .Note = it.Note,
                                .StartedAt = it.StartedAt});
  }
  s.Current = Current;
  s.Active = Active;
  s.Waiting = Waiting;
  s.Note = Note;
  return s;
}

Json toJSON(const QueueItem& item) {
  Json j = {{"kind", item.Kind}, {"name", item.Name}, {"state", item.State}};
  if (!item.Note.empty()) j["note"] = item.Note;
  if (item.StartedAt != 0) j["startedAt"] = item.StartedAt;
  return j;
}

Json toJSON(const AutoQueue& q) {
  Json items = Json::array();
  for (const QueueItem& it : q.Items) items.push_back(toJSON(it));
  Json j = {{"items", std::move(items)}, {"current", q.Current}, {"active", q.Active}};
  if (q.Waiting) j["waiting"] = true;
  if (!q.Note.empty()) j["note"] = q.Note;
  return j;
}

}  // namespace klmr
