#include "core/json.h"

#include <limits>

#include "base/clock.h"
#include "base/log.h"
#include "platform/files.h"

namespace klmr {

const Error errBodyTooLarge = Error::New("http: request body too large");

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the first JSON value of `text` (starting at `pos`, after white space) ends, or nullopt when it
// does not end within `text`. Only finds the boundary; the parser checks the syntax.
std::optional<std::size_t> firstValueEnd(std::string_view text, std::size_t pos) {
  const char first = text[pos];
  if (first != '{' && first != '[' && first != '"') {
    // A literal or number ends at white space, a structural character or the end of the text.
    while (pos < text.size() && !isSpace(text[pos]) && text[pos] != ',' && text[pos] != ']' &&
           text[pos] != '}' && text[pos] != '[' && text[pos] != '{' && text[pos] != '"' && text[pos] != ':') {
      ++pos;
    }
    if (pos == text.size()) return std::nullopt;  // may go on past the end
    return pos;
  }
  int depth = 0;
  bool inString = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (inString) {
      if (c == '\\') {
        ++pos;
      } else if (c == '"') {
        inString = false;
        if (depth == 0) return pos + 1;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth <= 0) return pos + 1;
    }
  }
  return std::nullopt;
}

// The library's own tree builder, except that a syntax error is kept instead of thrown: bad input from
// the page or the service is common, and an exception per bad request costs more than the parse.
class TreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  explicit TreeBuilder(Json& out) : json_sax_dom_parser(out, /*allow_exceptions=*/false) {}

  // Hides the base's handler; the parser calls it through this type.
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& lastToken, const Exception& ex) {
    message_ = ex.what();
    return json_sax_dom_parser::parse_error(position, lastToken, ex);
  }

  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

Result<Json> parseStrict(std::string_view text) {
  Json out;
  TreeBuilder builder(out);
  // The builder fails the parse exactly when it was handed a syntax error.
  if (Json::sax_parse(text.begin(), text.end(), &builder)) return out;
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> the part after the tag.
  std::string what = builder.message();
  if (what.empty()) return Error::New("json: invalid value");
  if (auto p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
  return Error::New("json: " + what);
}

}  // namespace

std::string encodeIndented(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string encodeCompact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Error writeJSONAtomic(const std::string& path, const Json& value) {
  return platform::writeFileAtomic(path, encodeIndented(value));
}

Error keepAside(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  const log::Text name(slash == std::string::npos ? std::string_view(path)
                                                  : std::string_view(path).substr(slash + 1));
  const std::int64_t when = unixNow();
  const std::string aside = path + ".bad-" + std::to_string(when);
  if (Error e = platform::renameFile(path, aside)) {
    log::error(log::Area::Files, name, " is damaged and could not be kept aside: ", e);
    return e;
  }
  log::warn(log::Area::Files, name, " is damaged: kept aside as ", name, ".bad-", when);
  return {};
}

namespace {

// Where the first value lies in `text`, or the error a decoder reports for it.
Result<std::pair<std::size_t, std::size_t>> firstValueSpan(std::string_view text, std::optional<std::size_t> limit) {
  const bool cut = limit && text.size() > *limit;
  const std::string_view window = cut ? text.substr(0, *limit) : text;
  std::size_t start = 0;
  while (start < window.size() && isSpace(window[start])) ++start;
  if (start == window.size()) {
    if (cut) return errBodyTooLarge;
    return Error::New("EOF");
  }
  auto end = firstValueEnd(window, start);
  if (!end) {
    if (cut) return errBodyTooLarge;
    // The value runs to the end of the text: a complete literal, or a truncated value.
    end = window.size();
  }
  return std::make_pair(start, *end);
}

}  // namespace

Result<Json> decodeFirstValue(std::string_view text, std::optional<std::size_t> limit) {
  auto span = firstValueSpan(text, limit);
  if (!span.ok()) return span.error();
  return parseStrict(text.substr(span->first, span->second - span->first));
}

Result<std::string> firstValueText(std::string_view text, std::optional<std::size_t> limit) {
  auto span = firstValueSpan(text, limit);
  if (!span.ok()) return span.error();
  const std::string_view value = text.substr(span->first, span->second - span->first);
  auto checked = parseStrict(value);
  if (!checked.ok()) return checked.error();
  return std::string(value);
}

Result<Json> decodeDocument(std::string_view text) { return parseStrict(text); }

namespace {

std::size_t skipSpace(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  return pos;
}

// Walks the values of an object or array; `onItem` gets the key (empty for arrays) and the raw value.
template <class F>
Error scanContainer(std::string_view text, char open, char close, F onItem) {
  auto checked = parseStrict(text);
  if (!checked.ok()) return checked.error();
  const std::string kind = open == '{' ? "object" : "array";
  std::size_t pos = skipSpace(text, 0);
  if (pos >= text.size() || text[pos] != open) {
    return Error::New("json: cannot unmarshal " + jsonKindName(*checked) + " into " + kind);
  }
  pos = skipSpace(text, pos + 1);
  if (pos < text.size() && text[pos] == close) return {};
  for (;;) {
    std::string key;
    if (open == '{') {
      const auto keyEnd = firstValueEnd(text, pos);
      key = Json::parse(text.substr(pos, *keyEnd - pos)).get<std::string>();
      pos = skipSpace(text, *keyEnd) + 1;  // past ':'
      pos = skipSpace(text, pos);
    }
    const auto end = firstValueEnd(text, pos);
    onItem(std::move(key), std::string(text.substr(pos, *end - pos)));
    pos = skipSpace(text, *end);
    if (text[pos] == close) return {};
    pos = skipSpace(text, pos + 1);  // past ','
  }
}

}  // namespace

Result<std::vector<std::pair<std::string, std::string>>> rawObjectMembers(std::string_view objectText) {
  std::vector<std::pair<std::string, std::string>> out;
  Error err = scanContainer(objectText, '{', '}', [&](std::string key, std::string raw) {
    out.emplace_back(std::move(key), std::move(raw));
  });
  if (err) return err;
  return out;
}

Result<std::vector<std::string>> rawArrayItems(std::string_view arrayText) {
  std::vector<std::string> out;
  Error err = scanContainer(arrayText, '[', ']', [&](std::string, std::string raw) { out.push_back(std::move(raw)); });
  if (err) return err;
  return out;
}

std::string jsonKindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::binary: return "binary";
    case Json::value_t::discarded: return "invalid";
    default: return "number";
  }
}

FieldReader::FieldReader(const Json& value, std::string_view typeName) : typeName_(typeName) {
  if (value.is_object()) {
    obj_ = &value;
  } else if (!value.is_null()) {
    err_ = Error::New("json: cannot unmarshal " + jsonKindName(value) + " into " + typeName_);
  }
}

Error FieldReader::typeError(const Json& v, std::string_view key, std::string_view want) const {
  return Error::New("json: cannot unmarshal " + jsonKindName(v) + " into field " + typeName_ + "." +
                    std::string(key) + " of type " + std::string(want));
}

Error FieldReader::decodeValue(const Json& v, std::int64_t& out, std::string_view key) const {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      return typeError(v, key, "int");
    }
    out = v.get<std::int64_t>();
    return {};
  }
  return typeError(v, key, "int");
}

Error FieldReader::decodeValue(const Json& v, int& out, std::string_view key) const {
  std::int64_t wide = 0;
  if (Error e = decodeValue(v, wide, key)) return e;
  if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
    return typeError(v, key, "int");
  }
  out = static_cast<int>(wide);
  return {};
}

Error FieldReader::decodeValue(const Json& v, bool& out, std::string_view key) const {
  if (!v.is_boolean()) return typeError(v, key, "bool");
  out = v.get<bool>();
  return {};
}

Error FieldReader::decodeValue(const Json& v, std::string& out, std::string_view key) const {
  if (!v.is_string()) return typeError(v, key, "string");
  out = v.get<std::string>();
  return {};
}

Error FieldReader::decodeValue(const Json& v, double& out, std::string_view key) const {
  if (!v.is_number()) return typeError(v, key, "number");
  out = v.get<double>();
  return {};
}

Error FieldReader::decodeValue(const Json& v, Json& out, std::string_view /*key*/) const {
  out = v;
  return {};
}

}  // namespace klmr
