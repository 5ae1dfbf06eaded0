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

// 32 bytes from the secure generator as 43 base64url characters: the secret part of a
// sign-in's loopback callback address.
std::string generate_callback_nonce();

}  // namespace tessel
