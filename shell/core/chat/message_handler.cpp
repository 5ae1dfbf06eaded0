/*
 * Routes each line the sidecar writes to stdout, once read_response has parsed it. A line with a
 * method is a notification and becomes a window event. A line with a result releases the promise
 * waiting on its id. A line with an error either fails that promise or becomes a "chat-error" for
 * the session that sent the request. end_generation, written_to and report_sidecar_died update the
 * same RequestTables when a sidecar process ends, keyed by its start count. pending_mu and
 * sessions_mu each guard their own tables, and only handle_error holds both, pending first.
 */
#include "core/chat/message_handler.h"

#include <vector>

#include "core/chat/chat_log.h"
#include "core/chat/chat_log_content.h"
#include "core/chat/protocol.h"

namespace tessel {

namespace {

const char* yes_no(bool b) { return b ? "true" : "false"; }

void emit(const AppHandle& app, const char* event, const Json& payload) {
  // A window that cannot take the event must not stop the reader.
  try {
    app.events.emit_all(event, payload);
  } catch (...) {
  }
}

void handle_notification(const std::string& method, const Json& params, const AppHandle& app) {
  // A missing or non-string session_id becomes kUnknownSession, and so does every member when
  // params is not an object.
  std::string session = param_string(params, "session_id", kUnknownSession);
  if (method == "stream_chunk") {
    std::string chunk = param_string(params, "chunk");
    bool done = param_bool(params, "done");
    // The length is in bytes, so "héllo" logs 6.
    chat_log("Emitting stream_chunk - session: " + session + ", done: " + yes_no(done) +
             ", chunk length: " + std::to_string(chunk.size()));
    Json p = Json::object();
    p["session_id"] = std::move(session);
    p["chunk"] = std::move(chunk);
    p["done"] = done;
    emit(app, "chat-stream-chunk", p);
  } else if (method == "tool_request" || method == "tool_use_info") {
    bool is_request = method == "tool_request";
    // tool_use_info carries its id as tool_id, but both kinds put it in the payload as request_id.
    std::string id = param_string(params, is_request ? "request_id" : "tool_id");
    std::string tool = param_string(params, "tool_name");
    if (is_request) chat_log("Emitting tool_request - session: " + session + ", tool: " + tool + ", request_id: " + id);
    else chat_log("Emitting tool_use_info - session: " + session + ", tool: " + tool + ", tool_id: " + id);
    Json p = Json::object();
    p["session_id"] = std::move(session);
    p["request_id"] = std::move(id);
    p["tool_name"] = std::move(tool);
    // A missing or null tool_input is sent as an empty object.
    p["tool_input"] = param_value(params, "tool_input");
    emit(app, is_request ? "chat-tool-request" : "chat-tool-use", p);
  } else if (method == "title_generated") {
    std::string title = param_string(params, "title");
    chat_log("Emitting title_generated - session: " + session + ": " + loggable_text(title));
    Json p = Json::object();
    p["session_id"] = std::move(session);
    p["title"] = std::move(title);
    emit(app, "chat-title-generated", p);
  } else {
    chat_log("Unhandled method: " + method);
  }
}

void emit_error(const AppHandle& app, const std::string& session, const std::string& message) {
  Json p = Json::object();
  p["session_id"] = session;
  p["error"] = message;
  emit(app, "chat-error", p);
}

void handle_result(const JsonRpcResponse& r, RequestTables& t) {
  chat_log("Handling result response - id: " + debug_form(r.id));
  // A result without an id has nothing to release.
  if (!r.id) return;
  {
    std::lock_guard lock(t.sessions_mu);
    // The session entry is removed first, under its own lock. That lock is released before
    // pending_mu is taken, so the two locks are never nested here.
    t.request_sessions.erase(*r.id);
  }
  std::lock_guard lock(t.pending_mu);
  auto it = t.pending_requests.find(*r.id);
  if (it == t.pending_requests.end()) return;
  // r.result is present because handle_sidecar_message checks it before calling. A result whose id
  // has no waiter is dropped.
  it->second.reply.set_value(*r.result);
  t.pending_requests.erase(it);
}

void handle_error(const JsonRpcResponse& r, const AppHandle& app, RequestTables& t) {
  const std::string& message = r.error->message;
  chat_log("Error response - id: " + debug_form(r.id) + ", message: " + message);
  if (!r.id) {
    chat_log("Emitting error (no request id): " + message);
    emit_error(app, kUnknownSession, message);
    return;
  }
  std::lock_guard pending_lock(t.pending_mu);
  auto it = t.pending_requests.find(*r.id);
  // A waiting request gets only the message, not the code, and no event is emitted.
  if (it != t.pending_requests.end()) {
    it->second.reply.set_value(fail(message));
    t.pending_requests.erase(it);
    return;
  }
  // sessions_mu is taken while pending_mu is still held, matching the documented lock order. An id
  // with no recorded session, such as an unrecorded stop request, falls back to kUnknownSession.
  std::lock_guard sessions_lock(t.sessions_mu);
  std::string session = kUnknownSession;
  if (auto s = t.request_sessions.find(*r.id); s != t.request_sessions.end()) {
    session = std::move(s->second);
    t.request_sessions.erase(s);
  }
  chat_log("Emitting error for session " + session + ": " + message);
  emit_error(app, session, message);
}

}  // namespace

void end_generation(RequestTables& t, std::uint64_t generation, const std::string& reason) {
  std::lock_guard lock(t.pending_mu);
  // The generation is recorded so that written_to can fail a request whose generation is set only
  // after this runs.
  t.ended_generations.insert(generation);
  for (auto it = t.pending_requests.begin(); it != t.pending_requests.end();) {
    // Requests still at generation 0 have not been marked as written, so they are left waiting.
    if (it->second.generation == generation) {
      it->second.reply.set_value(fail(reason));
      it = t.pending_requests.erase(it);
    } else {
      ++it;
    }
  }
}

void report_sidecar_died(const AppHandle& app, RequestTables& t, std::uint64_t generation) {
  std::vector<std::string> sessions;
  {
    std::lock_guard lock(t.sessions_mu);
    for (auto it = t.session_generations.begin(); it != t.session_generations.end();) {
      if (it->second == generation) {
        sessions.push_back(it->first);
        // The entry is erased, so a second report for the same generation tells no one. Entries
        // for other generations stay.
        it = t.session_generations.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Events are emitted only after sessions_mu has been released.
  for (const auto& session : sessions) {
    chat_log("Emitting error for session " + session + ": sidecar process ended");
    emit_error(app, session, kSidecarDied);
  }
}

void written_to(RequestTables& t, const std::string& request_id, std::uint64_t generation, const std::string& reason) {
  std::lock_guard lock(t.pending_mu);
  auto it = t.pending_requests.find(request_id);
  if (it == t.pending_requests.end()) return;  // already answered
  // Here the sidecar's output ended before this request was recorded, so end_generation passed it
  // by at generation 0. It is failed here instead.
  if (t.ended_generations.count(generation)) {
    it->second.reply.set_value(fail(reason));
    t.pending_requests.erase(it);
    return;
  }
  it->second.generation = generation;
}

void handle_sidecar_message(std::string_view line, const AppHandle& app, RequestTables& tables) {
  chat_log("Received from sidecar: " + loggable_line(line));
  auto parsed = read_response(line);
  if (!parsed) {
    // The JSON reader quotes what it last read; the field checks name fields only.
    bool quotes_line = parsed.error().rfind("[json.exception", 0) == 0 && !chat_log_contents_enabled();
    // Unless chat log contents are enabled, a parser message is logged as "not JSON". Field-check
    // messages are logged as they are.
    chat_log("Failed to parse sidecar response: " + (quotes_line ? std::string("not JSON") : parsed.error()) +
             " - line: " + loggable_line(line));
    return;
  }
  const JsonRpcResponse& r = parsed.value();
  chat_log("Parsed response - method: " + debug_form(r.method) + ", has_result: " + yes_no(r.result.has_value()) +
           ", has_error: " + yes_no(r.error.has_value()));
  // A method takes precedence over any result or error in the same line. A notification without
  // params is only logged.
  if (r.method) {
    if (r.params) handle_notification(*r.method, *r.params, app);
    return;
  }
  if (r.result) {
    handle_result(r, tables);
    return;
  }
  // A line with no method, no non-null result and no error is only logged.
  if (r.error) handle_error(r, app, tables);
}

}  // namespace tessel
