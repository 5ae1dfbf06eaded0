/*
 * Checks the navigation rules against tables of addresses and their expected outcomes. The same
 * addresses run under a release policy and a development policy that adds one local server. The
 * tables cover case folding, ports, userinfo and look-alike hosts, non-hierarchical schemes,
 * control characters and very long input.
 */
#include "core/bridge/navigation.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(ExternalLink, OnlyHttpHttpsAndMailtoWithoutControlCharacters) {
  // The shell-like text in one https row stays allowed, because the check looks only at the
  // scheme, the first host character and control characters.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com", true},
      {"http://a.b/c?d=e#f", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"mailto:someone@example.com", true},
      {"https://example.com/x; touch /tmp/p $(id)", true},  // one argument, no shell: harmless
      {"tel:12345", false},
      {"mailto:", false},
      {"https://", false},
      {"https://-bad.com", false},
      {"file:///etc/passwd", false},
      {"ftp://host/file", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>1</script>", false},
      {"app://localhost/index.html", false},
      {"/tmp/some file.txt", false},
      {" https://example.com", false},
      {"https://example.com/\n--help", false},
      {std::string("https://a\0b", 11), false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(is_external_link(url), allowed) << url;
}

// Each address is decided by one linear scan, whatever its length.
TEST(ExternalLink, LongAddressesAreDecidedWithoutBlowingUp) {
  // A backtracking pattern recursed once per character here and overflowed the stack.
  EXPECT_TRUE(is_external_link("https://a" + std::string(30000, 'b')));
  EXPECT_TRUE(is_external_link("mailto:" + std::string(30000, 'x')));
  // The first character after the prefix is '-', so this is refused.
  EXPECT_FALSE(is_external_link("https://" + std::string(30000, '-')));
  // The DEL at the very end is found only by the scan over the whole address, so this is refused
  // despite its valid start.
  EXPECT_FALSE(is_external_link("https://a" + std::string(30000, 'b') + "\x7f"));
}

TEST(Navigation, OnlyOurOriginsLoadExternalLinksLeaveTheRestIsDropped) {
  const OriginPolicy release{{"app://localhost"}};
  const OriginPolicy dev{{"app://localhost", "http://localhost:5987"}};
  using A = NavigationAction;
  struct Case {
    const char* uri;
    A release, dev;
  };
  const std::vector<Case> cases = {
      {"app://localhost/index.html", A::Allow, A::Allow},
      {"app://localhost", A::Allow, A::Allow},
      {"APP://LocalHost/doc/1?x#y", A::Allow, A::Allow},
      {"app://localhost:1/", A::Drop, A::Drop},
      {"app://evil@localhost/", A::Drop, A::Drop},
      {"app://localhost.evil.example/", A::Drop, A::Drop},
      {"http://localhost:5987/", A::OpenExternally, A::Allow},
      {"http://localhost:5988/", A::OpenExternally, A::OpenExternally},
      {"https://evil.example/page", A::OpenExternally, A::OpenExternally},
      {"mailto:a@b.c", A::OpenExternally, A::OpenExternally},
      {"about:blank", A::Drop, A::Drop},
      {"about:srcdoc", A::Drop, A::Drop},
      {"data:text/html,hi", A::Drop, A::Drop},
      {"blob:app://localhost/1234", A::Drop, A::Drop},
      {"javascript:alert(1)", A::Drop, A::Drop},
      {"file:///etc/passwd", A::Drop, A::Drop},
      {"", A::Drop, A::Drop},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide_navigation(release, c.uri), c.release) << c.uri;
    EXPECT_EQ(decide_navigation(dev, c.uri), c.dev) << c.uri;
  }
  // New windows are never opened, not even on our own origin.
  EXPECT_EQ(decide_new_window("app://localhost/index.html"), A::Drop);
  // Even a new window's external link still leaves for the system browser.
  EXPECT_EQ(decide_new_window("https://example.com/"), A::OpenExternally);
  EXPECT_EQ(decide_new_window("file:///etc/passwd"), A::Drop);
}

TEST(Navigation, OriginAndContentPathOfAnAddress) {
  const std::vector<std::pair<const char*, const char*>> origins = {
      {"app://localhost/index.html", "app://localhost"},
      {"HTTP://LOCALHOST:5987", "http://localhost:5987"},
      {"https://h?q", "https://h"},
      {"about:blank", ""},
      {"mailto:x@y", ""},
      {"app:///path", ""},
      {"1http://x/", ""},
  };
  for (auto [uri, origin] : origins) EXPECT_EQ(origin_of(uri), origin) << uri;
  const std::vector<std::pair<const char*, const char*>> paths = {
      {"app://localhost/index.html", "/index.html"},
      {"app://localhost/doc/abc?darkmode=true", "/doc/abc?darkmode=true"},
      {"app://localhost", "/"},
      {"app://localhost/", "/"},
      {"garbage", "/"},
  };
  // The query stays part of the content path.
  for (auto [uri, path] : paths) EXPECT_EQ(content_path_of(uri), path) << uri;
}

}  // namespace
}  // namespace tessel
