// An owning reference to a COM object: Release on destruction, AddRef on copy.
#pragma once

#include <unknwn.h>

#include <utility>

namespace klmr::platform::win32 {

template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes a reference that is already counted for us (an out-parameter's).
  static ComRef adopt(T* p) {
    ComRef r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of our own to a borrowed pointer (a callback's argument).
  static ComRef share(T* p) {
    if (p != nullptr) p->AddRef();
    return adopt(p);
  }
  ComRef(const ComRef& o) : p_(o.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComRef& operator=(ComRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters: drops the current object first.
  T** put() {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace klmr::platform::win32
