/*
 * Checks the policy text by splitting it into directives and comparing each source list. Then
 * checks the URL and script-hash helpers case by case.
 */
#include "core/assets/content_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace tessel::assets {
namespace {

// Directive name -> its source list, from a policy text.
std::map<std::string, std::string> directives(const std::string& policy) {
  // Splits on ';', drops leading spaces and keys each part by its first word. A directive with no
  // sources maps to "".
  std::map<std::string, std::string> out;
  std::stringstream in(policy);
  std::string part;
  while (std::getline(in, part, ';')) {
    size_t start = part.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    part = part.substr(start);
    size_t space = part.find(' ');
    out[part.substr(0, space)] = space == std::string::npos ? "" : part.substr(space + 1);
  }
  return out;
}

TEST(ContentPolicy, StartsFromNothingAndAllowsOnlyWhatThePagesUse) {
  ContentPolicy policy("http://127.0.0.1:8787");
  // A body calling eval is served as JavaScript, so no hash or eval source is added.
  std::string text = policy.header_for("text/javascript", "eval('1')");
  EXPECT_EQ(text.rfind("default-src 'none'; ", 0), 0u) << text;
  auto d = directives(text);
  EXPECT_EQ(d["script-src"], "'self' 'wasm-unsafe-eval'");
  EXPECT_EQ(d["connect-src"], "'self' http://127.0.0.1:8787 ws://127.0.0.1:8787");
  EXPECT_EQ(d["img-src"], "'self' data: blob: https: http://127.0.0.1:8787");
  EXPECT_EQ(d["frame-ancestors"], "'none'");
  EXPECT_EQ(d["base-uri"], "'none'");
  EXPECT_EQ(d["worker-src"], "'self'");
  for (const auto& [name, sources] : d) {
    // The surrounding quotes in "'unsafe-eval'" keep 'wasm-unsafe-eval' from matching.
    EXPECT_EQ(sources.find("'unsafe-eval'"), std::string::npos) << name;
    EXPECT_EQ(sources.find("'unsafe-inline'"), std::string::npos) << name;
    EXPECT_EQ(sources.find('*'), std::string::npos) << name;
  }
  EXPECT_TRUE(policy.problem().empty());
}

TEST(ContentPolicy, AllowsAPageItsOwnInlineScriptsByHashOnly) {
  // The path "/base/" is dropped from both service origins.
  ContentPolicy policy("https://api.example.com/base/");
  // SHA-256 of "alert(1)" in Base64.
  const std::string page =
      "<html><head><script>alert(1)</script><script type=\"module\" src=\"/assets/a.js\"></script>"
      "<SCRIPT SRC = '/b.js'></SCRIPT><scripts>x</scripts></head></html>";
  // Of the four script-like tags, only the first is inline without src. "<SCRIPT SRC = …>" matches
  // despite case and spaces, and "<scripts>" fails the name check.
  auto d = directives(policy.header_for("text/html; charset=utf-8", page));
  EXPECT_EQ(d["script-src"], "'self' 'wasm-unsafe-eval' 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  EXPECT_EQ(d["connect-src"], "'self' https://api.example.com wss://api.example.com");
  // The same bytes as a script file allow nothing extra.
  EXPECT_EQ(directives(policy.header_for("text/javascript", page))["script-src"], "'self' 'wasm-unsafe-eval'");
}

TEST(ContentPolicy, InlineScriptHashesFollowThePageExactly) {
  EXPECT_EQ(inline_script_hashes("<p>no scripts</p>").size(), 0u);
  // The two identical inline scripts each give an entry and the src one gives none, so duplicates
  // are kept.
  EXPECT_EQ(inline_script_hashes("<script src=x></script><script>a</script><script>a</script>").size(), 2u);
  // A src-like word inside another attribute is not a src.
  EXPECT_EQ(inline_script_hashes("<script data-src=x>a</script>").size(), 1u);
  // The hash covers the body byte for byte, trailing space included.
  EXPECT_NE(inline_script_hashes("<script>a</script>"), inline_script_hashes("<script>a </script>"));
  // An unterminated script allows nothing.
  EXPECT_EQ(inline_script_hashes("<script>a").size(), 0u);
}

TEST(ContentPolicy, ServiceUrlsThatCouldBendThePolicyAreRefused) {
  struct Case {
    const char* url;
    bool ok;
    const char* http;
  };
  // Covers case folding, path and query removal, bracketed IPv6 and no port. Also covers refusals
  // for another scheme, policy text after the host, credentials, a bad port, an empty host and an
  // empty string.
  const Case cases[] = {
      {"http://127.0.0.1:8787", true, "http://127.0.0.1:8787"},
      {"HTTPS://Api.Example.com/v1?x=1", true, "https://api.example.com"},
      {"http://[::1]:8787/", true, "http://[::1]:8787"},
      {"http://localhost", true, "http://localhost"},
      {"ftp://example.com", false, ""},
      {"http://a.example; script-src *", false, ""},
      {"http://a.example 'unsafe-eval'", false, ""},
      {"http://user@a.example", false, ""},
      {"http://a.example:80a", false, ""},
      {"http://", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    auto r = service_origins(c.url);
    EXPECT_EQ(r.ok(), c.ok) << c.url;
    if (r.ok()) EXPECT_EQ(r->http, c.http) << c.url;
  }
  // A refused URL still yields a policy: connect-src shrinks to 'self' and script-src is
  // unchanged.
  ContentPolicy broken("http://a.example; script-src *");
  EXPECT_FALSE(broken.problem().empty());
  auto d = directives(broken.header_for("text/html", ""));
  EXPECT_EQ(d["connect-src"], "'self'");
  EXPECT_EQ(d["script-src"], "'self' 'wasm-unsafe-eval'");
}

}  // namespace
}  // namespace tessel::assets
