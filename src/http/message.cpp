#include "http/message.h"

#include <algorithm>

namespace klmr::http {

namespace {
bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view find(const Headers& headers, std::string_view name, bool* found = nullptr) {
  for (const auto& [k, v] : headers) {
    if (sameName(k, name)) {
      if (found) *found = true;
      return v;
    }
  }
  if (found) *found = false;
  return {};
}
}  // namespace

std::string_view Request::header(std::string_view name) const { return find(headers, name); }

bool Request::hasHeader(std::string_view name) const {
  bool found = false;
  find(headers, name, &found);
  return found;
}

void Response::setHeader(std::string_view name, std::string value) {
  for (auto& [k, v] : headers) {
    if (sameName(k, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

std::string_view Response::header(std::string_view name) const { return find(headers, name); }

void plainError(Response& res, int status, std::string_view text) {
  res.status = status;
  res.setHeader("Content-Type", "text/plain; charset=utf-8");
  res.setHeader("X-Content-Type-Options", "nosniff");
  res.body = std::string(text) + "\n";
}

}  // namespace klmr::http
