/*
 * Builds the Content-Security-Policy header text for the content origin. The constructor checks
 * the service URL once through service_origins and fixes every directive except script-src in
 * rest_. header_for then adds, for HTML bodies only, one 'sha256-…' source for each inline script
 * that inline_script_hashes finds. The scanner searches a lowercased copy of the page but hashes
 * the original bytes; this works because lowercasing keeps every offset.
 */
#include "core/assets/content_policy.h"

#include <openssl/evp.h>

#include <cctype>

#include "core/util/base64.h"

namespace tessel::assets {

namespace {

// Lowercases each byte with tolower. The result has the input's length, so an offset found in it
// also indexes the original text.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Accepts only characters that cannot end or split a policy source. A host is either a bracketed
// run of hex digits, colons and dots, or letters, digits, dots and hyphens. A space or ';'
// anywhere fails, e.g. "a.example; script-src *". Empty and "[]" also fail.
bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) return false;
    for (char c : host.substr(1, host.size() - 2))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    return true;
  }
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return true;
}

// Hashes exactly the bytes given, so one added space yields a different source. The Base64 digest
// is wrapped in quotes as a CSP hash source.
std::string sha256_source(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  return "'sha256-" + base64_encode(std::string_view(reinterpret_cast<const char*>(digest), len)) + "'";
}

// True when the attribute text of an opening <script …> tag names a src.
bool has_src(std::string_view attrs) {
  std::string a = lower(attrs);
  for (size_t at = a.find("src"); at != std::string::npos; at = a.find("src", at + 1)) {
    // A match must start an attribute name, so "data-src" (preceded by '-') is not a src.
    // Whitespace between the name and '=' is skipped, as in "src = x".
    bool starts = at == 0 || std::isspace(static_cast<unsigned char>(a[at - 1]));
    size_t after = at + 3;
    while (after < a.size() && std::isspace(static_cast<unsigned char>(a[after]))) ++after;
    if (starts && after < a.size() && a[after] == '=') return true;
  }
  return false;
}

}  // namespace

Result<ServiceOrigins> service_origins(std::string_view base_url) {
  std::string url = lower(base_url);
  std::string scheme;
  if (url.rfind("http://", 0) == 0) scheme = "http";
  else if (url.rfind("https://", 0) == 0) scheme = "https";
  else return fail("the service URL must start with http:// or https://");
  std::string_view rest = std::string_view(url).substr(scheme.size() + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return fail("the service URL must not carry credentials");
  std::string_view host = authority, port;
  size_t colon = authority.rfind(':');
  // A colon counts as the port separator only if no ']' follows it. So "[::1]" keeps its inner
  // colons, and "[::1]:8787" splits at the last one.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    // The port must be one to five digits; "80a" fails.
    if (port.empty() || port.size() > 5) return fail("the service URL has a bad port");
    for (char c : port)
      if (!std::isdigit(static_cast<unsigned char>(c))) return fail("the service URL has a bad port");
  }
  if (!valid_host(host)) return fail("the service URL has a bad host name");
  std::string hostport = std::string(host) + (port.empty() ? "" : ":" + std::string(port));
  return ServiceOrigins{scheme + "://" + hostport, (scheme == "https" ? "wss://" : "ws://") + hostport};
}

std::vector<std::string> inline_script_hashes(std::string_view html) {
  std::vector<std::string> out;
  std::string low = lower(html);
  size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    size_t name_end = pos + 7;
    // "<scripts>" or "<script-x>" is another element.
    if (name_end < low.size() && !std::isspace(static_cast<unsigned char>(low[name_end])) && low[name_end] != '>') {
      pos = name_end;
      continue;
    }
    size_t open_end = low.find('>', name_end);
    // An unclosed tag or script stops the scan, so later scripts get no hash.
    if (open_end == std::string::npos) break;
    size_t close = low.find("</script", open_end + 1);
    if (close == std::string::npos) break;
    if (!has_src(std::string_view(low).substr(name_end, open_end - name_end)))
      out.push_back(sha256_source(html.substr(open_end + 1, close - open_end - 1)));
    // 8 is the length of "</script"; scanning resumes after it.
    pos = close + 8;
  }
  return out;
}

ContentPolicy::ContentPolicy(std::string_view service_url) {
  // WebAssembly compilation (the SQLite module of the search worker) is all the
  // code generation the pages need; eval and Function stay off.
  base_script_src_ = "script-src 'self' 'wasm-unsafe-eval'";
  std::string service_http, service_ws;
  if (auto origins = service_origins(service_url)) {
    service_http = " " + origins->http;
    service_ws = " " + origins->ws;
  } else {
    // When problem_ is set, both service strings stay empty. connect-src is then 'self' alone and
    // img-src omits the service.
    problem_ = "content policy: no connections allowed: " + origins.error() + " (" + std::string(service_url) + ")";
  }
  rest_ =
      // The interface's own style sheets. React writes styles through the CSSOM,
      // which the policy does not govern; style attributes in markup (editor
      // decorations, pasted HTML) do not apply.
      "style-src 'self'; "
      "font-src 'self'; "
      // Collaborators' images come over https (the interface decides which it shows);
      // uploads and local images are data: and blob: addresses.
      "img-src 'self' data: blob: https:" +
      service_http +
      "; "
      "connect-src 'self'" +
      service_http + service_ws +
      "; "
      "worker-src 'self'; "
      "manifest-src 'self'; "
      "base-uri 'none'; "
      "form-action 'none'; "
      "frame-ancestors 'none'";
}

std::string ContentPolicy::header_for(std::string_view mime_type, std::string_view body) const {
  std::string script_src = base_script_src_;
  // Prefix match, so "text/html; charset=utf-8" counts. Any other type, even with the same body,
  // gets only the base sources.
  if (mime_type.rfind("text/html", 0) == 0)
    for (const auto& hash : inline_script_hashes(body)) script_src += " " + hash;
  // default-src 'none' makes every directive not listed fall back to no sources.
  return "default-src 'none'; " + script_src + "; " + rest_;
}

}  // namespace tessel::assets
