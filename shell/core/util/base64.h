#pragma once
// Base64 (RFC 4648): standard alphabet with padding when encoding; decoding
// accepts the standard and URL-safe alphabets, padded or not.
#include <string>
#include <string_view>

#include "core/util/result.h"

namespace tessel {

std::string base64_encode(std::string_view bytes);
std::string base64url_encode_unpadded(std::string_view bytes);
Result<std::string> base64_decode(std::string_view text);

}  // namespace tessel
