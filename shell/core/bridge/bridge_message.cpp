#include "core/bridge/bridge_message.h"

namespace tessel {

namespace {

// Deepest array/object nesting of a JSON text, counting brackets outside strings;
// stops counting once `limit` is passed. Malformed text is left to the parser.
int nesting_depth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<Json> parse_json_limited(std::string_view text, int max_depth) {
  if (nesting_depth(text, max_depth) > max_depth)
    return fail("JSON nested deeper than " + std::to_string(max_depth) + " levels");
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return fail(std::string("invalid JSON: ") + e.what());
  }
}

Result<BridgeMessage> parse_bridge_message(std::string_view body) {
  auto parsed = parse_json_limited(body);
  if (!parsed) return fail("malformed bridge message: " + parsed.error());
  Json& msg = parsed.value();
  if (!msg.is_object()) return fail("malformed bridge message: not a JSON object");
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) return fail("malformed bridge message: `cmd` must be a string");
  BridgeMessage out{cmd->get<std::string>(), Json::object()};
  if (auto args = msg.find("args"); args != msg.end() && !args->is_null()) {
    if (!args->is_object()) return fail("malformed bridge message: `args` of " + out.cmd + " must be an object");
    out.args = std::move(*args);
  }
  return out;
}

std::string reply_envelope(const Result<Json>& result) {
  Json envelope =
      result ? Json{{"ok", true}, {"value", result.value()}} : Json{{"ok", false}, {"error", result.error()}};
  // Text that is not valid UTF-8 must not make the reply itself fail.
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tessel
