/*
 * Builds the JSON-RPC request objects sent to the sidecar, turns each into a single compact line,
 * and reads the sidecar's lines back into JsonRpcResponse. Each make_*_request fills a params
 * object and wraps it with the method and id through request. serialize_request sizes the output
 * with compact_json_size_hint and writes it with append_compact_json. read_response pre-scans the
 * nesting depth, parses, then checks jsonrpc, error, id, method, result and params in that order.
 * Its error texts take fixed forms such as "missing field `x`" and "invalid type for `x`: ...,
 * expected ...".
 */
#include "core/chat/protocol.h"

#include <limits>

#include "core/chat/json_writer.h"

namespace tessel {

namespace {

Json request(const char* method, Json params, std::string id) {
  Json r = Json::object();
  r["jsonrpc"] = "2.0";
  r["method"] = method;
  r["params"] = std::move(params);
  r["id"] = std::move(id);
  return r;
}

// An absent optional still yields the member, set to JSON null.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Taken by value so the attachment strings can be moved instead of copied. A caller holding a
// const reference passes a copy.
Json attachments(std::optional<std::vector<FileAttachment>> list) {
  if (!list) return nullptr;
  Json arr = Json::array();
  for (auto& a : *list) {
    Json o = Json::object();
    o["media_type"] = std::move(a.media_type);
    o["data"] = std::move(a.data);
    arr.push_back(std::move(o));
  }
  return arr;
}

// Nesting depth of a JSON text, counted outside strings, stopping early once over
// the limit. Malformed text is left for the real parser to reject.
bool exceeds_depth(std::string_view s) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') {
      // With a limit of N, the (N+1)th unclosed bracket returns true before the parser sees the
      // line. Closing brackets lower the count, which may go below zero on malformed text.
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == '}' || c == ']') --depth;
  }
  return false;
}

const char* type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::number_float:
      return "floating point number";
    // Signed and unsigned integers both land here.
    default:
      return "integer";
  }
}

Error wrong_type(const char* member, const Json& v, const char* expected) {
  return fail(std::string("invalid type for `") + member + "`: " + type_name(v) + ", expected " + expected);
}

// Moves an optional string member out of `o`; null and absent are the same.
Result<std::optional<std::string>> take_string(Json& o, const char* member) {
  auto it = o.find(member);
  if (it == o.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return wrong_type(member, *it, "a string");
  // The string is moved out, so `o` is left holding a moved-from string for this member.
  return std::optional<std::string>{std::move(it->get_ref<std::string&>())};
}

std::optional<Json> take_value(Json& o, const char* member) {
  auto it = o.find(member);
  if (it == o.end() || it->is_null()) return std::nullopt;
  // The whole value is moved out of `o`, whatever its type.
  return std::move(*it);
}

Result<JsonRpcError> read_error(const Json& e) {
  if (!e.is_object()) return wrong_type("error", e, "a JsonRpcError object");
  auto code = e.find("code");
  if (code == e.end()) return fail("missing field `code`");
  // Floats are refused even when whole. For example, 1.0 gives "invalid type for `code`: floating
  // point number, expected an i32".
  if (!code->is_number_integer()) return wrong_type("code", *code, "an i32");
  // Unsigned values are checked only against the maximum. For example, 2147483648 fails with
  // "invalid value for `code`: 2147483648, expected an i32", while -32603 passes.
  bool in_range = code->is_number_unsigned() ? code->get<std::uint64_t>() <=
                                                   static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                                             : (code->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                                code->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max());
  if (!in_range) return fail("invalid value for `code`: " + code->dump() + ", expected an i32");
  auto msg = e.find("message");
  if (msg == e.end()) return fail("missing field `message`");
  if (!msg->is_string()) return wrong_type("message", *msg, "a string");
  // The range check above guarantees the narrowing to int32 loses nothing.
  return JsonRpcError{static_cast<std::int32_t>(code->get<std::int64_t>()), msg->get<std::string>()};
}

}  // namespace

Json make_init_session_request(const StartChatSessionArgs& a, const std::string& id) {
  Json p = Json::object();
  p["document_public_id"] = a.document_public_id;
  p["document_title"] = a.document_title;
  p["message"] = a.message;
  p["model"] = a.model;
  p["user_provided_directory"] = opt(a.user_provided_directory);
  p["session_id"] = opt(a.session_id);
  p["attachments"] = attachments(a.attachments);
  p["permission_mode"] = opt(a.permission_mode);
  return request("init_session", std::move(p), id);
}

Json make_send_message_request(SendChatMessageArgs a, const std::string& id) {
  Json p = Json::object();
  p["session_id"] = std::move(a.session_id);
  p["message"] = std::move(a.message);
  // A missing model falls back to kDefaultChatModel rather than null.
  p["model"] = a.model ? std::move(*a.model) : std::string(kDefaultChatModel);
  p["user_provided_directory"] = opt(a.user_provided_directory);
  p["attachments"] = attachments(std::move(a.attachments));
  p["permission_mode"] = opt(a.permission_mode);
  return request("send_message", std::move(p), id);
}

Json make_update_document_request(const UpdateChatDocumentArgs& a, const std::string& id) {
  Json p = Json::object();
  p["session_id"] = a.session_id;
  p["document_content"] = a.document_content;
  // A missing emoji_icon is sent as an empty string, not null.
  p["emoji_icon"] = a.emoji_icon.value_or("");
  return request("update_document", std::move(p), id);
}

Json make_tool_result_request(const SubmitToolResultArgs& a, const std::string& id) {
  Json p = Json::object();
  p["session_id"] = a.session_id;
  p["request_id"] = a.request_id;
  p["result"] = a.result;
  return request("tool_result", std::move(p), id);
}

Json make_cancel_request(const std::string& session_id, const std::string& id) {
  Json p = Json::object();
  p["session_id"] = session_id;
  return request("cancel_request", std::move(p), id);
}

Json make_stop_session_request(const std::string& session_id) {
  Json p = Json::object();
  p["session_id"] = session_id;
  // The id is derived from the session: session "abc" gives "stop-abc".
  return request("stop_session", std::move(p), "stop-" + session_id);
}

Result<std::string> serialize_request(const Json& request) {
  std::string out;
  // Sixty-four bytes of headroom are added to the estimate. A string that is not valid UTF-8 fails
  // the whole request.
  out.reserve(compact_json_size_hint(request) + 64);
  if (auto r = append_compact_json(request, out); !r) return fail(r.error());
  return out;
}

Result<JsonRpcResponse> read_response(std::string_view line) {
  // The depth is checked first, so a deeply nested line is refused without being parsed.
  if (exceeds_depth(line)) return fail("recursion limit exceeded");
  Json doc;
  try {
    doc = Json::parse(line);
  } catch (const std::exception& e) {
    // Parser messages begin with "[json.exception". handle_sidecar_message keeps them out of the
    // log unless contents are enabled.
    return fail(e.what());
  }
  if (!doc.is_object())
    return fail(std::string("invalid type: ") + type_name(doc) + ", expected struct JsonRpcResponse");

  auto jsonrpc = doc.find("jsonrpc");
  if (jsonrpc == doc.end()) return fail("missing field `jsonrpc`");
  if (!jsonrpc->is_string()) return wrong_type("jsonrpc", *jsonrpc, "a string");

  JsonRpcResponse r;
  auto err = doc.find("error");
  // A null error counts as absent. error is checked before id and method, so its failure is the
  // one reported when several members are wrong.
  if (err != doc.end() && !err->is_null()) {
    auto e = read_error(*err);
    if (!e) return fail(e.error());
    r.error = std::move(e).value();
  }
  auto id = take_string(doc, "id");
  if (!id) return fail(id.error());
  r.id = std::move(id).value();
  auto method = take_string(doc, "method");
  if (!method) return fail(method.error());
  r.method = std::move(method).value();
  // A null result or params counts as absent. Any other type is kept as it is.
  r.result = take_value(doc, "result");
  r.params = take_value(doc, "params");
  return r;
}

std::string debug_form(const std::optional<std::string>& v) {
  if (!v) return "None";
  std::string out = "Some(\"";
  for (unsigned char c : *v) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0x0F];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += "\")";
  return out;
}

std::string param_string(const Json& params, const char* key, const char* fallback) {
  if (!params.is_object()) return fallback;
  auto it = params.find(key);
  // The fallback is also returned when the member is not a string, such as a numeric session_id.
  if (it == params.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

bool param_bool(const Json& params, const char* key) {
  if (!params.is_object()) return false;
  auto it = params.find(key);
  // Returns true only for a real boolean true. A string "true" or the number 1 reads as false.
  return it != params.end() && it->is_boolean() && it->get<bool>();
}

Json param_value(const Json& params, const char* key) {
  if (params.is_object()) {
    auto it = params.find(key);
    // Missing and null members come back as an empty object, which is what an absent tool_input
    // becomes.
    if (it != params.end() && !it->is_null()) return *it;
  }
  return Json::object();
}

}  // namespace tessel
