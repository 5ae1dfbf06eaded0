#pragma once
// The percent-encoding and query handling of the browser sign-in.
#include <optional>
#include <string>
#include <string_view>

#include "core/util/percent.h"
#include "core/util/utf8.h"

namespace tessel {

// The first `token` query parameter of a request target, percent-decoded; none when
// there is no query, no such parameter, or its value is not valid UTF-8.
std::optional<std::string> extract_token_from_url(std::string_view target);

// The target with every `token` value replaced, for logging.
std::string redact_token(std::string_view target);

}  // namespace tessel
