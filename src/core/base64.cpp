#include "core/base64.h"

#include <array>

namespace klmr {

namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::array<int, 256> reverseOf(char c62, char c63) {
  std::array<int, 256> r{};
  r.fill(-1);
  for (int i = 0; i < 62; ++i) r[static_cast<unsigned char>(kStd[i])] = i;
  r[static_cast<unsigned char>(c62)] = 62;
  r[static_cast<unsigned char>(c63)] = 63;
  return r;
}

Error corrupt(std::size_t at) { return Error::New("illegal base64 data at input byte " + std::to_string(at)); }

// Decodes groups of four symbols; a final group of 2 or 3 symbols is allowed when `padded` is false.
Result<std::string> decode(std::string_view text, const std::array<int, 256>& rev, bool padded) {
  std::size_t end = text.size();
  if (padded) {
    if (end % 4 != 0) return corrupt(end - end % 4);
    for (int i = 0; i < 2 && end > 0 && text[end - 1] == '='; ++i) --end;
  } else if (end % 4 == 1) {
    return corrupt(end - 1);
  }
  std::string out;
  out.reserve(end * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int v = rev[static_cast<unsigned char>(text[i])];
    if (v < 0) return corrupt(i);
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits of a short final group must be zero (the encoding is canonical).
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return corrupt(end - 1);
  if (padded && (text.size() - end) != (4 - end % 4) % 4) return corrupt(end);
  return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16) |
                            (std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                            std::uint32_t(static_cast<unsigned char>(bytes[i + 2]));
    for (int s = 18; s >= 0; s -= 6) out += kStd[(n >> s) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kStd[(n >> 18) & 63];
    out += kStd[(n >> 12) & 63];
    out += rest == 2 ? kStd[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> base64Decode(std::string_view text) {
  static const auto rev = reverseOf('+', '/');
  return decode(text, rev, true);
}

Result<std::string> base64URLDecode(std::string_view text) {
  static const auto rev = reverseOf('-', '_');
  return decode(text, rev, false);
}

}  // namespace klmr
