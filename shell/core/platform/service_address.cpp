/*
 * Validates the server address a user types and rewrites it into one canonical form.
 * ServiceAddress keeps three addresses: the build default, the one active since construction, and
 * the one stored in the settings file, which takes effect at the next start. normalize_service_url
 * checks the default, the stored value and every new value. describe reports all three, and
 * service_address_script gives an address to the page as a read-only global.
 */
#include "core/platform/service_address.h"

#include <cctype>

#include "core/platform/settings_file.h"

namespace tessel {

namespace {

// The unsigned char cast keeps std::tolower defined for high bytes, although callers have already
// rejected non-ASCII text.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A bracketed host is checked loosely: at least "[::]", holding only hex digits, colons and dots.
// A name is split on dots, and each label must be 1 to 63 letters, digits or hyphens with no
// hyphen at either end.
bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 4 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return true;
  }
  std::size_t start = 0;
  // The <= lets the empty label after a trailing dot be seen and rejected, as "a..b" is too.
  while (start <= host.size()) {
    std::size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

// "." and ".." are refused, so a path segment cannot climb out of its folder. '%' is not in the
// set, so escapes are refused as well.
bool valid_segment(std::string_view seg) {
  if (seg.empty() || seg == "." || seg == "..") return false;
  for (char c : seg)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '~') return false;
  return true;
}

}  // namespace

Result<std::string> normalize_service_url(std::string_view text) {
  if (text.empty()) return fail("Enter the server's address.");
  if (text.size() > 2000) return fail("That address is too long.");
  // Control bytes, space, DEL and every non-ASCII byte are refused here, before any parsing.
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7f) return fail("The address must not contain spaces or special characters.");
  std::string scheme;
  // Only the first eight characters are lower-cased for the scheme test. The host is lower-cased
  // at the end and the path keeps its case.
  std::string low = lower(text.substr(0, 8));
  if (low.rfind("https://", 0) == 0) scheme = "https";
  else if (low.rfind("http://", 0) == 0) scheme = "http";
  else return fail("Enter an address starting with https:// or http://.");
  // The added 3 skips the "://".
  std::string_view rest = text.substr(scheme.size() + 3);
  if (rest.find_first_of("?#") != std::string_view::npos)
    return fail("The address must not contain a query (?) or a fragment (#).");
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  if (authority.find('@') != std::string_view::npos)
    return fail("The address must not contain a user name or password.");

  std::string_view host = authority, port;
  // A colon counts as the port separator only when no ']' follows it. "[::1]:8080" splits at the
  // last colon into "[::1]" and "8080", while in "[::1]" the last colon is inside the brackets and
  // the whole is the host.
  std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!valid_host(host)) return fail("The address has no valid host name.");
  std::string port_text;
  // The size test means a split happened, so a trailing "host:" with an empty port is refused.
  if (colon != std::string_view::npos && host.size() != authority.size()) {
    unsigned long value = 0;
    // The five-digit limit keeps value from overflowing before the range check, and 99999 then
    // fails as above 65535.
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
      else value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (!digits || value < 1 || value > 65535) return fail("The port must be a number from 1 to 65535.");
    bool default_port = (scheme == "http" && value == 80) || (scheme == "https" && value == 443);
    if (!default_port) port_text = ":" + std::to_string(value);
  }

  // A server behind a reverse proxy may live under a folder: plain names only, so the
  // address cannot step out of it or hide anything in escapes.
  std::string clean_path;
  if (path.size() > 1) {
    std::string_view p = path.substr(1);
    if (p.back() == '/') p.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
      std::size_t next = p.find('/', start);
      std::string_view seg = p.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
      if (!valid_segment(seg)) return fail("The address's path may hold only plain folder names.");
      clean_path += "/" + std::string(seg);
      if (next == std::string_view::npos) break;
      start = next + 1;
    }
  }
  return scheme + "://" + lower(host) + port_text + clean_path;
}

// A default that fails normalization is kept as written. The stored value is read once here, so
// active_ stays fixed for the process, and an unusable stored value leaves its message in
// problem_.
ServiceAddress::ServiceAddress(std::filesystem::path settings_file, std::string build_default)
    : file_(std::move(settings_file)) {
  auto d = normalize_service_url(build_default);
  default_ = d ? d.value() : build_default;
  auto s = stored(&problem_);
  active_ = s ? *s : default_;
}

// An absent or null setting is a silent "no choice". A value of the wrong type or one that fails
// normalization is also ignored, but it is explained through problem when a pointer is given.
std::optional<std::string> ServiceAddress::stored(std::string* problem) {
  Json s = read_settings_file(file_);
  if (!s.contains(kServiceUrlSetting)) return std::nullopt;
  const Json& v = s[kServiceUrlSetting];
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) {
    if (problem) *problem = "the server address in " + file_.string() + " is not a text; using " + default_;
    return std::nullopt;
  }
  auto url = normalize_service_url(v.get<std::string>());
  if (!url) {
    if (problem)
      *problem = "the server address in " + file_.string() + " is not usable (" + url.error() + "); using " + default_;
    return std::nullopt;
  }
  return url.value();
}

// The file is read again on every call, so this reflects a set() made since start-up.
std::string ServiceAddress::next() {
  auto s = stored(nullptr);
  return s ? *s : default_;
}

// A missing or empty url clears the choice. An invalid one fails before the file is touched.
Result<void> ServiceAddress::set(const std::optional<std::string>& url) {
  std::optional<std::string> clean;
  if (url && !url->empty()) {
    auto n = normalize_service_url(*url);
    if (!n) return fail(n.error());
    // The default is kept as "no choice", so that a later build's default applies.
    if (n.value() != default_) clean = n.value();
  }
  return update_settings_file(file_, [&](Json& s) {
    if (clean) s[kServiceUrlSetting] = *clean;
    else s.erase(kServiceUrlSetting);
  });
}

// After setting another server, serviceUrl changes while activeServiceUrl stays at the start-up
// value, which is what makes restartNeeded true.
Json ServiceAddress::describe() {
  std::string upcoming = next();
  Json out = Json::object();
  out["serviceUrl"] = upcoming;
  out["defaultServiceUrl"] = default_;
  out["isDefault"] = upcoming == default_;
  out["activeServiceUrl"] = active_;
  out["restartNeeded"] = upcoming != active_;
  return out;
}

// The property is neither writable nor configurable, so page code can neither reassign nor
// redefine it. The dumped literal is a quoted JSON string, and a JSON string is also a valid
// JavaScript string literal.
std::string service_address_script(std::string_view url) {
  // dump() escapes quotes, backslashes and every non-ASCII character (U+2028 too).
  std::string literal = Json(std::string(url)).dump(-1, ' ', true);
  return "Object.defineProperty(window, \"__TESSEL_SERVICE_URL__\", { value: " + literal +
         ", writable: false, configurable: false, enumerable: false });";
}

}  // namespace tessel
