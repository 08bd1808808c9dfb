// Result<T>: a value or an Error, which the caller has to look at.
#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include "core/error.h"

namespace klmr {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor): return a value
  Result(Error err) : err_(std::move(err)) { assert(err_); }  // NOLINT(google-explicit-constructor)

  bool ok() const noexcept { return !err_; }
  const Error& error() const noexcept { return err_; }

  T& value() & { assert(ok()); return *value_; }
  const T& value() const& { assert(ok()); return *value_; }
  T&& value() && { assert(ok()); return std::move(*value_); }
  T valueOr(T fallback) const& { return ok() ? *value_ : std::move(fallback); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::optional<T> value_;
  Error err_;
};

}  // namespace klmr
