#include "core/oauth/url_codec.h"

#include <cstdint>

namespace tessel {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Calls f(key, value, piece_start, piece_end) for each "key=value" piece of the query;
// pieces without "=" are skipped. Returns early when f returns false.
template <class F>
void for_each_param(std::string_view target, F&& f) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return;
  size_t pos = q + 1;
  while (pos <= target.size()) {
    size_t amp = target.find('&', pos);
    size_t end = amp == std::string_view::npos ? target.size() : amp;
    std::string_view piece = target.substr(pos, end - pos);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && !f(piece.substr(0, eq), piece.substr(eq + 1), pos + eq + 1, end)) return;
    if (amp == std::string_view::npos) return;
    pos = amp + 1;
  }
}

}  // namespace

std::string percent_encode_component(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::optional<std::string> extract_token_from_url(std::string_view target) {
  std::optional<std::string> token;
  for_each_param(target, [&](std::string_view key, std::string_view value, size_t, size_t) {
    if (key != "token") return true;
    std::string decoded = percent_decode(value);
    if (is_valid_utf8(decoded)) token = std::move(decoded);
    return false;  // only the first `token` counts, valid or not
  });
  return token;
}

std::string redact_token(std::string_view target) {
  std::string out;
  size_t copied = 0;
  for_each_param(target, [&](std::string_view key, std::string_view, size_t value_start, size_t value_end) {
    if (key == "token") {
      out.append(target.substr(copied, value_start - copied));
      out += "[REDACTED]";
      copied = value_end;
    }
    return true;
  });
  out.append(target.substr(copied));
  return out;
}

}  // namespace tessel
