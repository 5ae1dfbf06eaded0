#pragma once
#include <string>
#include <string_view>

namespace tessel {

// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// Replaces each invalid sequence (each maximal bad subpart) with U+FFFD.
std::string to_valid_utf8_lossy(std::string_view s);

}  // namespace tessel
