// Errors as values: a message, an optional cause and an optional kind, recognised by identity or by
// kind through the wrap chain (never by text).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace klmr {

// The service refused the request or answered unusably. Status 200 marks an answer that arrived but
// could not be used.
struct APIError {
  int status = 0;
  std::string message;
};

// A classified login failure with a chosen sentence; it unwraps to its cause.
struct LoginError {
  std::string code;
  std::string message;
};

class [[nodiscard]] Error {
 public:
  Error() = default;  // no error

  static Error New(std::string message);
  static Error API(int status, std::string message);
  static Error Login(std::string code, std::string message, Error cause = {});
  // "%w: %v": the text is the wrapped error's text, ": " and the detail; it unwraps to `wrapped` only.
  static Error Wrap(const Error& wrapped, std::string_view detail);
  // "context: %w": the text is the context, ": " and the inner text; it unwraps to `inner`.
  static Error WithContext(std::string_view context, const Error& inner);

  explicit operator bool() const noexcept { return node_ != nullptr; }
  const std::string& message() const noexcept;
  Error cause() const;  // the next error of the chain, or no error

  friend bool Is(const Error& err, const Error& target);
  friend const APIError* AsAPIError(const Error& err);
  friend const LoginError* AsLoginError(const Error& err);

 private:
  struct Node;
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// True when `err` or an error of its chain is `target` (the same value, not an equal text).
bool Is(const Error& err, const Error& target);
// The first error of the chain of that kind, or null.
const APIError* AsAPIError(const Error& err);
const LoginError* AsLoginError(const Error& err);

}  // namespace klmr
