#pragma once
#include <string_view>

namespace tessel {

// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_utf8_text(std::string_view s);

}  // namespace tessel
