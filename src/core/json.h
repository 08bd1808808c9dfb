// JSON conventions of the launcher: records keep their field order, files are indented with two
// spaces and have no trailing newline, replies are compact with one newline, and decoding follows
// one set of rules everywhere (first value only, unknown keys ignored, missing keys left alone,
// wrong types an error).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/result.h"

namespace klmr {

using Json = nlohmann::ordered_json;

// The two writers of core/json_writer.h, for the records that write their fields to both.
class JsonWriter;
class JsonTree;

// Indented file form: two spaces per level, no trailing newline. Invalid UTF-8 becomes U+FFFD.
std::string encodeIndented(const Json& value);
// Reply form: compact, followed by one newline.
std::string encodeCompact(const Json& value);

// Writes `value` in the file form through a temporary file that is flushed to disk and then moved over
// `path`, so a crash or power cut leaves either the old or the new file, never a mix.
Error writeJSONAtomic(const std::string& path, const Json& value);

// Moves a damaged file out of the way of the next save ("<path>.bad-<Unix time>"), kept for a look by
// hand, and logs it.
Error keepAside(const std::string& path);

// "http: request body too large": a request body, or its first JSON value, past the size limit.
extern const Error errBodyTooLarge;

// Decodes the first JSON value of `text`; anything after it is not looked at. When `limit` is set,
// the value has to end within the first `limit` bytes (errBodyTooLarge otherwise).
Result<Json> decodeFirstValue(std::string_view text, std::optional<std::size_t> limit = std::nullopt);
// The same value as the raw text it was written with (checked to be valid JSON).
Result<std::string> firstValueText(std::string_view text, std::optional<std::size_t> limit = std::nullopt);
// Decodes a whole document (trailing white space allowed, anything else an error).
Result<Json> decodeDocument(std::string_view text);

// The members of a JSON object, or the items of an array, as the raw text they were written with
// (white space around them removed). The text must be valid JSON of that kind.
Result<std::vector<std::pair<std::string, std::string>>> rawObjectMembers(std::string_view objectText);
Result<std::vector<std::string>> rawArrayItems(std::string_view arrayText);

// Reads the fields of one JSON object into a record. JSON null leaves the target unchanged; a value
// of the wrong type stops with an error that names the record and the key.
class FieldReader {
 public:
  FieldReader(const Json& value, std::string_view typeName);

  template <class T>
  FieldReader& get(std::string_view key, T& out) {
    if (err_ || obj_ == nullptr) return *this;
    auto it = obj_->find(std::string(key));
    if (it == obj_->end()) return *this;
    if (it->is_null()) {
      clearOptional(out);
      return *this;
    }
    if (Error e = decodeValue(*it, out, key)) err_ = e;
    return *this;
  }

  Error error() const { return err_; }

  // Value decoders; records provide `Error decodeJSON(const Json&, T&)` found by lookup.
  Error decodeValue(const Json& v, std::int64_t& out, std::string_view key) const;
  Error decodeValue(const Json& v, int& out, std::string_view key) const;
  Error decodeValue(const Json& v, bool& out, std::string_view key) const;
  Error decodeValue(const Json& v, std::string& out, std::string_view key) const;
  Error decodeValue(const Json& v, double& out, std::string_view key) const;
  Error decodeValue(const Json& v, Json& out, std::string_view key) const;

  template <class T>
  Error decodeValue(const Json& v, std::optional<T>& out, std::string_view key) const {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    T tmp = out.value_or(T{});
    if (Error e = decodeValue(v, tmp, key)) return e;
    out = std::move(tmp);
    return {};
  }

  template <class T>
  Error decodeValue(const Json& v, std::vector<T>& out, std::string_view key) const {
    if (!v.is_array()) return typeError(v, key, "array");
    std::vector<T> items;
    items.reserve(v.size());
    for (const auto& item : v) {
      T tmp{};
      if (!item.is_null()) {
        if (Error e = decodeValue(item, tmp, key)) return e;
      }
      items.push_back(std::move(tmp));
    }
    out = std::move(items);
    return {};
  }

  template <class T>
  Error decodeValue(const Json& v, std::map<std::string, T>& out, std::string_view key) const {
    if (!v.is_object()) return typeError(v, key, "object");
    for (auto it = v.begin(); it != v.end(); ++it) {
      T tmp{};
      if (!it->is_null()) {
        if (Error e = decodeValue(*it, tmp, key)) return e;
      }
      out[it.key()] = std::move(tmp);
    }
    return {};
  }

  template <class T, class = decltype(decodeJSON(std::declval<const Json&>(), std::declval<T&>()))>
  Error decodeValue(const Json& v, T& out, std::string_view /*key*/) const {
    return decodeJSON(v, out);
  }

 private:
  template <class T>
  static void clearOptional(std::optional<T>& out) {
    out.reset();
  }
  template <class T>
  static void clearOptional(T&) {}

  Error typeError(const Json& v, std::string_view key, std::string_view want) const;

  const Json* obj_ = nullptr;
  std::string typeName_;
  Error err_;
};

// The JSON type name used in decoding errors ("string", "number", ...).
std::string jsonKindName(const Json& v);

}  // namespace klmr
