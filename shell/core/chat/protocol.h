#pragma once
// The JSON-RPC line protocol spoken with the agent sidecar: the request objects the
// shell writes and the strict reader of every line the sidecar sends back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/chat/chat_args.h"
#include "core/util/json.h"
#include "core/util/result.h"

namespace tessel {

inline constexpr const char* kDefaultChatModel = "claude-sonnet-4-5-20250929";
inline constexpr const char* kUnknownSession = "unknown";

// Request objects, members and params in wire order; absent optionals become null.
Json make_init_session_request(const StartChatSessionArgs& a, const std::string& id);
Json make_send_message_request(SendChatMessageArgs a, const std::string& id);
Json make_update_document_request(const UpdateChatDocumentArgs& a, const std::string& id);
Json make_tool_result_request(const SubmitToolResultArgs& a, const std::string& id);
Json make_cancel_request(const std::string& session_id, const std::string& id);
Json make_stop_session_request(const std::string& session_id);  // id "stop-" + session id

// Compact JSON with non-ASCII kept as UTF-8; fails on text that is not valid UTF-8.
Result<std::string> serialize_request(const Json& request);

struct JsonRpcError {
  std::int32_t code = 0;
  std::string message;
};

// One incoming line, whatever its kind. JSON null counts as absent everywhere.
struct JsonRpcResponse {
  std::optional<Json> result;
  std::optional<JsonRpcError> error;
  std::optional<std::string> id;
  std::optional<std::string> method;
  std::optional<Json> params;
};

// Deeper nesting than this is refused: payloads are later re-encoded recursively
// on their way to the interface, and a hostile line must not exhaust the stack.
inline constexpr int kMaxJsonDepth = 128;

// Reads one line (without its line feed). Invalid JSON, a non-object, trailing text,
// a missing or non-string "jsonrpc", or a listed member of the wrong type fail with
// the reader's error text.
Result<JsonRpcResponse> read_response(std::string_view line);

// Some("text") / None, with the text escaped as a debug rendering would.
std::string debug_form(const std::optional<std::string>& v);

// Notification parameter look-ups: a missing member, or one of another type, takes
// the default. `params` that is not an object gives every member its default.
std::string param_string(const Json& params, const char* key, const char* fallback = "");
bool param_bool(const Json& params, const char* key);
Json param_value(const Json& params, const char* key);  // default: empty object

}  // namespace tessel
