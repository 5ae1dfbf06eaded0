#include "core/chat/chat_log_content.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

// Members whose text is an identifier or a setting, never the conversation.
constexpr std::array<std::string_view, 11> kKeptTexts = {
    "jsonrpc",   "id",         "method", "session_id",      "request_id",         "tool_id",
    "tool_name", "media_type", "model",  "permission_mode", "document_public_id",
};

bool kept_text(std::string_view key) {
  for (auto k : kKeptTexts)
    if (k == key) return true;
  return false;
}

std::string size_of(std::size_t bytes) { return "(" + std::to_string(bytes) + " bytes)"; }

// Decoded size of Base64 text: four characters for every three bytes, less the padding.
std::size_t base64_size(const std::string& text) {
  std::size_t pad = 0;
  for (auto c = text.rbegin(); c != text.rend() && *c == '=' && pad < 2; ++c) ++pad;
  return text.size() / 4 * 3 - (text.size() % 4 == 0 ? pad : 0);
}

// `error.message` of a response is the sidecar's own diagnosis and stays.
Json shown(const Json& v, std::string_view key, bool contents, bool in_error) {
  if (v.is_object()) {
    Json out = Json::object();
    for (auto it = v.begin(); it != v.end(); ++it) {
      bool error_member = in_error || (key.empty() && it.key() == "error");
      out[it.key()] = shown(it.value(), it.key(), contents, error_member);
    }
    return out;
  }
  if (v.is_array()) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(shown(e, key, contents, in_error));
    return out;
  }
  if (!v.is_string()) return v;  // numbers, flags and null say nothing of the conversation
  const auto& text = v.get_ref<const std::string&>();
  // Attachments are megabytes of Base64 even when contents are wanted.
  if (key == "data") return size_of(base64_size(text));
  if (contents || kept_text(key) || (in_error && key == "message")) return v;
  return size_of(text.size());
}

}  // namespace

bool chat_log_contents_enabled() {
  const char* v = std::getenv("TESSEL_CHAT_LOG_CONTENTS");
  return v && std::strcmp(v, "1") == 0;
}

std::string loggable_message(const Json& message) {
  return shown(message, "", chat_log_contents_enabled(), false).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string loggable_line(std::string_view line) {
  Json parsed = Json::parse(line, nullptr, false);
  std::string head = size_of(line.size());
  if (parsed.is_discarded()) return head + (chat_log_contents_enabled() ? " " + std::string(line) : " not JSON");
  return head + " " + loggable_message(parsed);
}

std::string loggable_text(std::string_view text) {
  return chat_log_contents_enabled() ? std::string(text) : size_of(text.size());
}

}  // namespace tessel
