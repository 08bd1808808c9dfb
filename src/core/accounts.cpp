#include "core/accounts.h"

#include <algorithm>
#include <atomic>

#include "base/clock.h"
#include "core/base64.h"
#include "core/json_writer.h"
#include "core/loginerr.h"
#include "core/text.h"
#include "core/windowtitle.h"
#include "platform/files.h"
#include "platform/protect.h"

namespace klmr {

const Error errAccountNotFound = Error::New("Không tìm thấy tài khoản");
const Error errCannotDecrypt =
    Error::New("Không giải mã được mật khẩu đã lưu, hãy sửa tài khoản và nhập lại");

namespace {

bool validKind(const std::string& kind) { return kind == "owned" || kind == "shared"; }

struct AccountsFile {
  std::vector<Account> accounts;
};

Error decodeJSON(const Json& j, AccountsFile& f) { return FieldReader(j, "accounts file").get("accounts", f.accounts).error(); }

}  // namespace

std::string NormalizeUsername(std::string_view s) {
  // Lower-case letters of any script, as a player would expect "Ánh" and "ánh" to be one account.
  std::string trimmed = trimSpace(s);
  return unicodeLower(trimmed);
}

Json toJSON(const Account& a) {
  Json j = {{"id", a.id}, {"username", a.username}, {"kind", a.kind}};
  if (!a.title.empty()) j["title"] = a.title;
  j["secret"] = a.secret;
  j["addedAt"] = a.addedAt;
  j["lastUsed"] = a.lastUsed;
  return j;
}

namespace {
template <class W>
void writeView(W& w, const AccountView& v) {
  w.beginObject()
      .field("id", v.id)
      .field("username", v.username)
      .field("kind", v.kind)
      .field("title", v.title)
      .field("addedAt", v.addedAt)
      .field("lastUsed", v.lastUsed)
      .endObject();
}
}  // namespace

void writeValue(JsonWriter& w, const AccountView& v) { writeView(w, v); }
void writeValue(JsonTree& w, const AccountView& v) { writeView(w, v); }
Json toJSON(const AccountView& v) { return treeOf(v); }

Error decodeJSON(const Json& j, Account& a) {
  return FieldReader(j, "Account")
      .get("id", a.id)
      .get("username", a.username)
      .get("kind", a.kind)
      .get("title", a.title)
      .get("secret", a.secret)
      .get("addedAt", a.addedAt)
      .get("lastUsed", a.lastUsed)
      .error();
}

AccountStore LoadAccounts(const std::string& path) {
  AccountStore store(path);
  auto text = platform::readFile(path);
  if (!text.ok()) {
    store.keepDamaged_ = platform::fileExists(path);
    return store;
  }
  auto doc = decodeDocument(*text);
  AccountsFile file;
  if (!doc.ok() || !doc->is_object() || decodeJSON(*doc, file)) {
    store.keepDamaged_ = true;
    return store;
  }
  for (Account& a : file.accounts) {
    if (a.username.empty() || !validKind(a.kind)) continue;
    a.username = NormalizeUsername(a.username);
    a.id = a.kind + ":" + a.username;
    a.title = NormalizeTitle(a.title);
    store.accounts_.push_back(std::move(a));
  }
  return store;
}

const Account* AccountStore::find(const std::string& id) const {
  for (const auto& a : accounts_) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

Account* AccountStore::findMutable(const std::string& id) { return const_cast<Account*>(find(id)); }

std::uint64_t AccountStore::freshRevision() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

Result<Account> AccountStore::Upsert(const std::string& kind, const std::string& username, const std::string& secret,
                                     const std::string& title, std::int64_t now) {
  const std::string user = NormalizeUsername(username);
  if (user.empty() || secret.empty()) return errMissingLogin;
  if (!validKind(kind)) return Error::New("launcher: bad account kind");
  auto sealed = platform::Protect(secret);
  if (!sealed.ok()) return sealed.error();

  Account a{kind + ":" + user, user, kind, NormalizeTitle(title), base64Encode(*sealed), now, 0};
  changed();
  if (Account* existing = findMutable(a.id)) {
    a.addedAt = existing->addedAt;
    a.lastUsed = existing->lastUsed;
    *existing = a;
  } else {
    accounts_.push_back(a);
  }
  if (Error e = Save()) return e;
  return a;
}

Error AccountStore::SetTitle(const std::string& id, const std::string& title) {
  Account* a = findMutable(id);
  if (a == nullptr) return errAccountNotFound;
  a->title = NormalizeTitle(title);
  changed();
  return Save();
}

Error AccountStore::Delete(const std::string& id) {
  auto it = std::find_if(accounts_.begin(), accounts_.end(), [&](const Account& a) { return a.id == id; });
  if (it == accounts_.end()) return errAccountNotFound;
  accounts_.erase(it);
  changed();
  return Save();
}

Error AccountStore::Touch(const std::string& id, std::int64_t now) {
  Account* a = findMutable(id);
  if (a == nullptr) return errAccountNotFound;
  a->lastUsed = now;
  changed();
  return Save();
}

Result<klmr::Credentials> AccountStore::Credentials(const std::string& id) const {
  const Account* a = find(id);
  if (a == nullptr) return errAccountNotFound;
  auto sealed = base64Decode(a->secret);
  if (!sealed.ok()) return sealed.error();
  auto plain = platform::Unprotect(*sealed);
  if (!plain.ok()) return errCannotDecrypt;
  klmr::Credentials c{a->username, {}, {}};
  if (a->kind == "shared") {
    c.shareCode = std::move(*plain);
  } else {
    c.password = std::move(*plain);
  }
  return c;
}

std::vector<AccountView> AccountStore::Views() const {
  std::vector<AccountView> views;
  views.reserve(accounts_.size());
  for (const auto& a : accounts_) views.push_back({a.id, a.username, a.kind, a.title, a.addedAt, a.lastUsed});
  std::stable_sort(views.begin(), views.end(), [](const AccountView& x, const AccountView& y) {
    if (x.lastUsed != y.lastUsed) return x.lastUsed > y.lastUsed;
    return x.addedAt > y.addedAt;
  });
  return views;
}

std::string AccountStore::LastUsed() const {
  const Account* best = nullptr;
  for (const auto& a : accounts_) {
    if (a.lastUsed > 0 && (best == nullptr || a.lastUsed > best->lastUsed)) best = &a;
  }
  return best ? best->id : std::string();
}

Error AccountStore::Save() {
  if (keepDamaged_) {
    // The file on disk is not one this launcher could read: move it aside instead of overwriting the
    // only copy of whatever the player had in it.
    if (platform::fileExists(path_)) {
      if (Error e = keepAside(path_)) return e;
    }
    keepDamaged_ = false;
  }
  Json list = Json::array();
  for (const auto& a : accounts_) list.push_back(toJSON(a));
  return writeJSONAtomic(path_, Json{{"accounts", std::move(list)}});
}

}  // namespace klmr
