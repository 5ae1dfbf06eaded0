#pragma once
// PKCE (RFC 7636, method S256) for the browser sign-in.
#include <string>

namespace tessel {

struct PkcePair {
  std::string verifier;   // 128 characters from A-Z, a-z, 0-9
  std::string challenge;  // base64url(SHA-256(verifier)) without padding: 43 characters
};

PkcePair generate_pkce_pair();
std::string pkce_challenge(const std::string& verifier);

}  // namespace tessel
