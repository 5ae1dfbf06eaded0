#pragma once
// The percent-encoding and query handling of the browser sign-in.
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// RFC 3986: every byte outside A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex).
std::string percent_encode_component(std::string_view s);

// Each "%" with two hex digits becomes that byte; anything else (a "+" too) is kept.
std::string percent_decode(std::string_view s);

bool is_valid_utf8(std::string_view s);

// The first `token` query parameter of a request target, percent-decoded; none when
// there is no query, no such parameter, or its value is not valid UTF-8.
std::optional<std::string> extract_token_from_url(std::string_view target);

// The target with every `token` value replaced, for logging.
std::string redact_token(std::string_view target);

}  // namespace tessel
