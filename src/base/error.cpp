#include "base/error.h"

#include <variant>

namespace klmr {

struct Error::Node {
  std::string message;
  Error cause;
  std::variant<std::monostate, APIError, LoginError> kind;
};

Error Error::New(std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), {}, {}}));
}

Error Error::API(int status, std::string message) {
  auto text = message;
  return Error(std::make_shared<const Node>(Node{std::move(text), {}, APIError{status, std::move(message)}}));
}

Error Error::Login(std::string code, std::string message, Error cause) {
  auto text = message;
  return Error(std::make_shared<const Node>(
      Node{std::move(text), std::move(cause), LoginError{std::move(code), std::move(message)}}));
}

Error Error::Wrap(const Error& wrapped, std::string_view detail) {
  std::string text = wrapped.message();
  text += ": ";
  text += detail;
  return Error(std::make_shared<const Node>(Node{std::move(text), wrapped, {}}));
}

Error Error::WithContext(std::string_view context, const Error& inner) {
  std::string text(context);
  text += ": ";
  text += inner.message();
  return Error(std::make_shared<const Node>(Node{std::move(text), inner, {}}));
}

const std::string& Error::message() const noexcept {
  static const std::string none;
  return node_ ? node_->message : none;
}

Error Error::cause() const { return node_ ? node_->cause : Error(); }

bool Is(const Error& err, const Error& target) {
  if (!target) return !err;
  for (const Error::Node* n = err.node_.get(); n != nullptr; n = n->cause.node_.get()) {
    if (n == target.node_.get()) return true;
  }
  return false;
}

const APIError* AsAPIError(const Error& err) {
  for (const Error::Node* n = err.node_.get(); n != nullptr; n = n->cause.node_.get()) {
    if (auto* k = std::get_if<APIError>(&n->kind)) return k;
  }
  return nullptr;
}

const LoginError* AsLoginError(const Error& err) {
  for (const Error::Node* n = err.node_.get(); n != nullptr; n = n->cause.node_.get()) {
    if (auto* k = std::get_if<LoginError>(&n->kind)) return k;
  }
  return nullptr;
}

}  // namespace klmr
