#pragma once
// Percent-encoding (RFC 3986).
#include <string>
#include <string_view>

namespace tessel {

// Every byte outside A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex).
std::string percent_encode_component(std::string_view s);

// Each "%" with two hex digits becomes that byte; anything else (a "+" too) is kept.
// The result is bytes: callers decide what invalid UTF-8 means for them.
std::string percent_decode(std::string_view s);

}  // namespace tessel
