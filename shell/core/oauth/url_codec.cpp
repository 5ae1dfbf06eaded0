#include "core/oauth/url_codec.h"

#include "core/util/percent.h"
#include "core/util/utf8.h"

namespace tessel {

namespace {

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
