/*
 * Table tests for the sign-in's query handling: which `token` value extract_token_from_url
 * returns, how percent_encode_component encodes a redirect address, and that redact_token hides
 * each token value while copying the rest of the target unchanged.
 */
#include "core/oauth/url_codec.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessel {
namespace {

TEST(ExtractToken, Table) {
  struct Case {
    std::string target;
    // nullopt here means the call must return no token at all, which is different from the empty
    // string.
    std::optional<std::string> token;
  };
  // The '+' case shows that plus is kept as it is and never turned into a space. The mixed-case
  // escape case shows that upper- and lower-case hex decode alike.
  const std::vector<Case> cases = {
      {"/callback?token=abc", "abc"},
      {"/callback?token=a%20b", "a b"},
      {"/callback?token=a+b", "a+b"},
      {"/callback?token=%e2%9C%93", "\u2713"},
      {"/callback?state=1&token=abc&x=2", "abc"},
      {"/elsewhere?x&token=abc", "abc"},               // a piece without "=" is skipped
      {"/callback?token=", ""},                        // the empty string is a token
      {"/callback?token=a=b", "a=b"},                  // value is everything after the first "="
      {"/callback?token=%zz%4", "%zz%4"},              // broken escapes stay as they are
      {"/callback?token=%FF", std::nullopt},           // not UTF-8
      {"/callback?token=%FF&token=ok", std::nullopt},  // only the first token counts
      {"/callback?token=%C0%AF", std::nullopt},        // overlong form
      {"/callback?token=%ED%A0%80", std::nullopt},     // surrogate
      {"/callback?token=one&token=two", "one"},
      {"/callback", std::nullopt},
      {"/callback?", std::nullopt},
      {"/callback?token", std::nullopt},
      {"/callback?Token=abc&tokens=x&xtoken=y", std::nullopt},
      {"/favicon.ico", std::nullopt},
      {"http://127.0.0.1:5/callback?token=abs", "abs"},
  };
  // The target is streamed into the failure message so that a failing row can be told apart from
  // the others.
  for (const auto& c : cases) EXPECT_EQ(extract_token_from_url(c.target), c.token) << c.target;
}

TEST(PercentEncode, KeepsOnlyUnreservedAndUsesUpperCaseHex) {
  EXPECT_EQ(percent_encode_component("http://127.0.0.1:50123/callback"), "http%3A%2F%2F127.0.0.1%3A50123%2Fcallback");
  // The space becomes %20, not '+', and each byte of a multi-byte UTF-8 character is escaped on
  // its own.
  EXPECT_EQ(percent_encode_component("aZ09-._~ +/?\xC3\xA9"), "aZ09-._~%20%2B%2F%3F%C3%A9");
}

// Unlike extraction, redaction does not stop at the first match, so an undecodable first token is
// hidden along with the second.
TEST(RedactToken, HidesEveryTokenValueAndNothingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/callback?token=secret", "/callback?token=[REDACTED]"},
      {"/callback?a=1&token=secret&b=2", "/callback?a=1&token=[REDACTED]&b=2"},
      {"/callback?token=%FF&token=s2", "/callback?token=[REDACTED]&token=[REDACTED]"},
      {"/callback?token=", "/callback?token=[REDACTED]"},
      {"/favicon.ico", "/favicon.ico"},
      {"/callback?tokenish=1&token", "/callback?tokenish=1&token"},
  };
  // A bare "token" without '=' counts as no parameter, so it is left in place, just as "tokenish"
  // is.
  for (const auto& [in, out] : cases) EXPECT_EQ(redact_token(in), out) << in;
}

}  // namespace
}  // namespace tessel
