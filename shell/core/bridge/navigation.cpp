#include "core/bridge/navigation.h"

#include <algorithm>

namespace tessel {

namespace {

// Folds ASCII letters only, so no result depends on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Only s is folded, so the prefix must already be lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(s[i]) != prefix[i]) return false;
  return true;
}

// Length of the scheme (letters, digits, "+-.", starting with a letter) before ':', or 0.
size_t scheme_length(std::string_view uri) {
  if (uri.empty() || !is_alpha(uri[0])) return 0;
  for (size_t i = 1; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == ':') return i;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

}  // namespace

bool OriginPolicy::allows(std::string_view origin) const {
  if (origin.empty()) return false;
  return std::any_of(origins.begin(), origins.end(), [&](const std::string& o) { return o == origin; });
}

std::string origin_of(std::string_view uri) {
  const size_t scheme = scheme_length(uri);
  if (scheme == 0 || uri.substr(scheme, 3) != "://") return {};
  const size_t start = scheme + 3;
  size_t end = uri.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = uri.size();
  if (end == start) return {};
  std::string out;
  out.reserve(end);
  for (size_t i = 0; i < end; ++i) out.push_back(lower(uri[i]));
  return out;
}

bool is_external_link(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); }))
    return false;
  for (std::string_view prefix : {"https://", "http://"})
    if (starts_with_nocase(url, prefix)) return url.size() > prefix.size() && is_word(url[prefix.size()]);
  if (starts_with_nocase(url, "mailto:")) return url.size() > 7 && is_word(url[7]);
  return false;
}

NavigationAction decide_navigation(const OriginPolicy& policy, std::string_view uri) {
  // An empty origin is never allowed, so about:, data: and blob: addresses fall through to the
  // external check and are dropped.
  if (policy.allows(origin_of(uri))) return NavigationAction::Allow;
  return is_external_link(uri) ? NavigationAction::OpenExternally : NavigationAction::Drop;
}

NavigationAction decide_new_window(std::string_view uri) {
  return is_external_link(uri) ? NavigationAction::OpenExternally : NavigationAction::Drop;
}

// Unlike origin_of, this does not check the scheme. "garbage" has no "://" and gives "/".
std::string content_path_of(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos) return "/";
  auto slash = uri.find('/', scheme_end + 3);
  if (slash == std::string_view::npos) return "/";
  return std::string(uri.substr(slash));
}

}  // namespace tessel
