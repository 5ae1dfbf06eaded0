/*
 * Generates PKCE verifiers and their S256 challenges, and the random nonce of the callback
 * address, using OpenSSL's random generator and SHA-256. Verifiers are drawn by rejection sampling
 * over 62 letters and digits. Challenges and nonces both pass through one base64url encoder that
 * writes no padding.
 */
#include "core/oauth/pkce.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace tessel {

namespace {

constexpr std::string_view kVerifierAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kVerifierLength = 128;

std::string base64url_unpadded(const unsigned char* data, size_t len) {
  static constexpr char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // (len * 4 + 2) / 3 is the unpadded length: 32 bytes give (128 + 2) / 3 = 43 characters.
  out.reserve((len * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= len; i += 3) {
    uint32_t n = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
    out += kTable[(n >> 18) & 63];
    out += kTable[(n >> 12) & 63];
    out += kTable[(n >> 6) & 63];
    out += kTable[n & 63];
  }
  // One leftover byte yields 2 characters and two leftover bytes yield 3; no '=' padding is added.
  if (len - i == 1) {
    uint32_t n = uint32_t(data[i]) << 16;
    out += kTable[(n >> 18) & 63];
    out += kTable[(n >> 12) & 63];
  } else if (len - i == 2) {
    uint32_t n = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
    out += kTable[(n >> 18) & 63];
    out += kTable[(n >> 12) & 63];
    out += kTable[(n >> 6) & 63];
  }
  return out;
}

}  // namespace

std::string pkce_challenge(const std::string& verifier) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_len = 0;
  if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &digest_len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  // SHA-256 gives 32 bytes, so every challenge is 43 characters long.
  return base64url_unpadded(digest.data(), digest_len);
}

PkcePair generate_pkce_pair() {
  // Bytes at or above 248 (= 4 * 62) are thrown away so every character is equally likely.
  constexpr unsigned kLimit = 4 * kVerifierAlphabet.size();
  std::string verifier;
  verifier.reserve(kVerifierLength);
  std::array<unsigned char, 64> buf{};
  while (verifier.size() < kVerifierLength) {
    // OpenSSL's generator is a CSPRNG seeded from the OS and safe to call from any thread.
    if (RAND_bytes(buf.data(), static_cast<int>(buf.size())) != 1)
      throw std::runtime_error("the secure random generator failed");
    for (unsigned char b : buf) {
      if (b >= kLimit) continue;
      // Each byte below 248 maps to one of the 62 characters, and every character is hit by
      // exactly 4 byte values.
      verifier += kVerifierAlphabet[b % kVerifierAlphabet.size()];
      // The rest of the buffer is discarded once the verifier is full.
      if (verifier.size() == kVerifierLength) break;
    }
  }
  return {verifier, pkce_challenge(verifier)};
}

std::string generate_callback_nonce() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("the secure random generator failed");
  // 32 bytes encode to 43 characters, with no '+', '/' or '=' that would need escaping in a URL
  // path.
  return base64url_unpadded(bytes.data(), bytes.size());
}

}  // namespace tessel
