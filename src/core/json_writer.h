// Compact JSON written straight into one text buffer, byte for byte what `encodeCompact` makes of the
// same JSON tree (without its final newline), for replies built many times a second. `JsonTree` has the
// same interface and builds the tree instead, so one description of a reply serves both and a test can
// compare them.
//
// Records are written through `writeValue(W&, const T&)` found by lookup; a type that only has
// `toJSON` goes through its JSON tree, which is correct but not faster.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace klmr {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& beginObject() { return open('{'); }
  JsonWriter& endObject() { return close('}'); }
  JsonWriter& beginArray() { return open('['); }
  JsonWriter& endArray() { return close(']'); }
  JsonWriter& key(std::string_view k);

  JsonWriter& value(std::string_view s);
  JsonWriter& value(const std::string& s) { return value(std::string_view(s)); }
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& value(bool b);
  JsonWriter& value(std::int64_t n);
  JsonWriter& value(int n) { return value(static_cast<std::int64_t>(n)); }
  JsonWriter& value(const Json& j);
  // Already-encoded JSON text, copied as it is.
  JsonWriter& raw(std::string_view text);

  template <class T>
  JsonWriter& field(std::string_view k, const T& v) {
    key(k);
    writeValue(*this, v);
    return *this;
  }

  std::size_t size() const { return out_.size(); }

 private:
  JsonWriter& open(char c);
  JsonWriter& close(char c);
  void separate();

  std::string& out_;
  bool first_ = true;  // nothing written yet in the innermost object or array (or at the top)
};

// Builds the same value as a JSON tree.
class JsonTree {
 public:
  JsonTree& beginObject() { return open(Json::object()); }
  JsonTree& endObject() { return close(); }
  JsonTree& beginArray() { return open(Json::array()); }
  JsonTree& endArray() { return close(); }
  JsonTree& key(std::string_view k);
  JsonTree& value(Json v);
  JsonTree& raw(std::string_view text) { return value(Json::parse(text)); }

  template <class T>
  JsonTree& field(std::string_view k, const T& v) {
    key(k);
    writeValue(*this, v);
    return *this;
  }

  // The finished value.
  Json& result() { return root_; }

 private:
  JsonTree& open(Json container);
  JsonTree& close();

  Json root_;
  std::vector<Json*> stack_;
  std::string key_;
};

// Plain values for both writers.
template <class W>
void writeValue(W& w, std::string_view s) { w.value(s); }
template <class W>
void writeValue(W& w, const std::string& s) { w.value(s); }
template <class W>
void writeValue(W& w, const char* s) { w.value(s); }
template <class W>
void writeValue(W& w, bool b) { w.value(b); }
template <class W>
void writeValue(W& w, std::int64_t n) { w.value(n); }
template <class W>
void writeValue(W& w, int n) { w.value(n); }
template <class W>
void writeValue(W& w, const Json& j) { w.value(j); }

// The tree of a record that writes its fields through `writeValue`: its `toJSON` is this, so the
// text and the tree come from one field list.
template <class T>
Json treeOf(const T& v) {
  JsonTree t;
  writeValue(t, v);
  return std::move(t.result());
}

// A record that only has `toJSON`.
template <class W, class T>
auto writeValue(W& w, const T& v) -> decltype(toJSON(v), void()) { w.value(toJSON(v)); }

template <class W, class T>
void writeValue(W& w, const std::vector<T>& items) {
  w.beginArray();
  for (const auto& item : items) writeValue(w, item);
  w.endArray();
}

template <class W, class T>
void writeValue(W& w, const std::map<std::string, T>& m) {
  w.beginObject();
  for (const auto& [k, v] : m) {
    w.key(k);
    writeValue(w, v);
  }
  w.endObject();
}

}  // namespace klmr
