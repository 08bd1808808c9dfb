// Result<T>: a value or an Error, which the caller has to look at.
#pragma once

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "base/error.h"

namespace klmr {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor): return a value
  Result(Error err) : err_(std::move(err)) { assert(err_); }  // NOLINT(google-explicit-constructor)

  bool ok() const noexcept { return !err_; }
  const Error& error() const noexcept { return err_; }

  // Reading the value of an error is a programming fault; it stops the process in every build type, as
  // llvm::Expected does, instead of reading an empty optional.
  T& value() & { checkOk(); return *value_; }
  const T& value() const& { checkOk(); return *value_; }
  T&& value() && { checkOk(); return std::move(*value_); }
  T valueOr(T fallback) const& { return ok() ? *value_ : std::move(fallback); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  void checkOk() const {
    if (err_) {
      std::fputs("Result::value() called on an error\n", stderr);
      std::abort();
    }
  }

  std::optional<T> value_;
  Error err_;
};

}  // namespace klmr
