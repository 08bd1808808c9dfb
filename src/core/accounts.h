// The saved accounts ("accounts.json"): one secret per account (the password of an owned account, the
// share code of a shared one), stored only in protected form.
//
// Thread-safety: none of its own; every caller holds the application lock around every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "core/json.h"

namespace klmr {

extern const Error errAccountNotFound;  // "Không tìm thấy tài khoản"
extern const Error errCannotDecrypt;    // the stored secret cannot be unprotected

inline constexpr const char* kAccountsFile = "accounts.json";

struct Account {
  std::string id;  // kind ":" normalised username
  std::string username;
  std::string kind;   // "owned" or "shared"
  std::string title;  // left out of the file when empty
  std::string secret;  // base64 of the protected bytes
  std::int64_t addedAt = 0;
  std::int64_t lastUsed = 0;  // 0: never
};

// What the page may see of an account: everything but the secret.
struct AccountView {
  std::string id;
  std::string username;
  std::string kind;
  std::string title;
  std::int64_t addedAt = 0;
  std::int64_t lastUsed = 0;
};

struct Credentials {
  std::string username;
  std::string password;   // owned accounts
  std::string shareCode;  // shared accounts
};

// Trimmed and lower-cased.
std::string NormalizeUsername(std::string_view s);

class AccountStore {
 public:
  AccountStore() = default;
  explicit AccountStore(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  const std::vector<Account>& accounts() const { return accounts_; }
  const Account* find(const std::string& id) const;

  Result<Account> Upsert(const std::string& kind, const std::string& username, const std::string& secret,
                         const std::string& title, std::int64_t now);
  Error SetTitle(const std::string& id, const std::string& title);
  Error Delete(const std::string& id);
  Error Touch(const std::string& id, std::int64_t now);
  Result<klmr::Credentials> Credentials(const std::string& id) const;
  // Most recently used first, then most recently added; ties keep the store order.
  std::vector<AccountView> Views() const;
  // The account with the largest "lastUsed" above 0 (the earlier one on a tie), or "".
  std::string LastUsed() const;
  Error Save();
  // A number no other content of any store in this process has had: it changes with every change to
  // the accounts, so a caller can keep text made from them until it does.
  std::uint64_t revision() const { return revision_; }

 private:
  friend AccountStore LoadAccounts(const std::string& path);
  Account* findMutable(const std::string& id);
  void changed() { revision_ = freshRevision(); }
  static std::uint64_t freshRevision();

  std::string path_;
  std::uint64_t revision_ = freshRevision();
  std::vector<Account> accounts_;
  bool keepDamaged_ = false;  // the file on disk could not be read: keep it aside before replacing it
};

// Never fails: a missing or unreadable file gives an empty store.
AccountStore LoadAccounts(const std::string& path);

Json toJSON(const Account& a);
Json toJSON(const AccountView& v);
// One field list for the tree (`toJSON`) and the text of the state reply.
void writeValue(JsonWriter& w, const AccountView& v);
void writeValue(JsonTree& w, const AccountView& v);
Error decodeJSON(const Json& j, Account& a);

}  // namespace klmr
