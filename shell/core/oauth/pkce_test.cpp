/*
 * Checks the challenge against the known answer from RFC 7636 appendix B. It then checks 200 fresh
 * pairs: each verifier's length and alphabet, and each challenge's length, alphabet and agreement
 * with pkce_challenge.
 */
#include "core/oauth/pkce.h"

#include <gtest/gtest.h>

#include <set>

namespace tessel {
namespace {

TEST(Pkce, ChallengeMatchesTheRfc7636AppendixBVector) {
  EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, VerifiersAre128LettersAndDigitsCoveringTheWholeAlphabet) {
  std::set<char> seen, verifiers_seen_first;
  std::set<std::string> verifiers;
  for (int i = 0; i < 200; ++i) {
    PkcePair p = generate_pkce_pair();
    ASSERT_EQ(p.verifier.size(), 128u);
    for (char c : p.verifier) {
      ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << p.verifier;
      seen.insert(c);
    }
    EXPECT_EQ(p.challenge, pkce_challenge(p.verifier));
    ASSERT_EQ(p.challenge.size(), 43u);
    EXPECT_EQ(p.challenge.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << p.challenge;
    verifiers.insert(p.verifier);
  }
  // No verifier may repeat across 200 draws.
  EXPECT_EQ(verifiers.size(), 200u);
  // 25,600 draws: a biased or truncated mapping would leave some of the 62 out.
  EXPECT_EQ(seen.size(), 62u);
}

}  // namespace
}  // namespace tessel
