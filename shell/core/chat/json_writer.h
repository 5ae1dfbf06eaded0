#pragma once
// Compact JSON for request lines. Same bytes as the JSON library's compact dump with
// UTF-8 kept as is, but strings are copied in runs instead of byte by byte: request
// lines carry Base64 attachments of many megabytes.
#include <string>

#include "core/util/json.h"
#include "core/util/result.h"

namespace tessel {

// A lower bound on the compact size of `v`, to size the output once.
std::size_t compact_json_size_hint(const Json& v);

// Appends `v` to `out`; fails on a string that is not valid UTF-8.
Result<void> append_compact_json(const Json& v, std::string& out);

}  // namespace tessel
