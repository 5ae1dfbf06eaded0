#pragma once
// The wire format of the command bridge, independent of how a platform's web view
// carries it: a request is a JSON text {"cmd": name, "args": {...}}; every answer is
// a JSON text envelope {"ok": true, "value": v} or {"ok": false, "error": text}, so a
// rejection reaches the page as exactly the command's own error text.
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/result.h"

namespace tessel {

// Deeper JSON is refused before it is parsed: the JSON library copies, compares and
// prints values recursively, so depth is stack.
inline constexpr int kMaxJsonDepth = 128;

// Parses one JSON text, refusing nesting deeper than `max_depth` arrays/objects.
Result<Json> parse_json_limited(std::string_view text, int max_depth = kMaxJsonDepth);

struct BridgeMessage {
  std::string cmd;
  Json args;  // always an object
};

Result<BridgeMessage> parse_bridge_message(std::string_view body);

std::string reply_envelope(const Result<Json>& result);

}  // namespace tessel
