#include "core/chat/uuid.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace tessel {

std::string new_uuid_v4() {
  std::array<unsigned char, 16> b{};
  // RAND_bytes only fails when the OS entropy source is unusable; an id drawn
  // from anything weaker would be guessable, so that is treated as fatal.
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("secure random source failed");
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0F];
  }
  return out;
}

}  // namespace tessel
