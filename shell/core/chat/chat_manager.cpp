/*
 * Carries out the chat commands against the sidecar. start_session puts a promise for its init
 * request into the shared request tables before writing, so the stdout reader can fulfil it, waits
 * up to the init timeout, then records the session both in the manager's table and in the tables'
 * session-to-generation map. The other session commands check the manager's table and write
 * through send_tracked, which maps the request id to its session so an error answer reaches it.
 * Each lock here is taken alone, never nested.
 */
#include "core/chat/chat_manager.h"

#include <future>

#include "core/chat/chat_log.h"
#include "core/chat/protocol.h"
#include "core/chat/uuid.h"

namespace tessel {

Result<std::string> ChatManager::start_session(AppHandle& app, const StartChatSessionArgs& args) {
  const std::string banner(60, '=');
  chat_log(banner);
  chat_log("START_SESSION CALLED");
  chat_log(banner);

  auto running = ensure_sidecar_running(app);
  if (!running) return fail(running.error());

  // "init-" plus a UUID: 41 characters in all.
  std::string request_id = "init-" + new_uuid_v4();
  chat_log("Sending init_session (request: " + request_id + ", session_id: " + debug_form(args.session_id) + ")");

  std::future<Result<Json>> reply;
  {
    // The promise is in place before the line is written, so an answer that comes back at once
    // finds it.
    std::lock_guard lock(tables_->pending_mu);
    std::promise<Result<Json>> promise;
    reply = promise.get_future();
    tables_->pending_requests.insert_or_assign(request_id, PendingRequest{std::move(promise)});
  }
  // Drops the entry when its answer will no longer be waited for: after a failed write or a
  // timeout.
  auto forget = [&] {
    std::lock_guard lock(tables_->pending_mu);
    tables_->pending_requests.erase(request_id);
  };

  auto written = write_line(make_init_session_request(args, request_id));
  if (!written) {
    forget();
    return fail(written.error());
  }
  // Should that sidecar die before it answers, the wait ends at once.
  written_to(*tables_, request_id, written.value(), kSidecarEnded);

  if (reply.wait_for(options_.init_timeout) != std::future_status::ready) {
    forget();
    return fail("Timeout waiting for Claude session ID");
  }
  std::optional<Result<Json>> answer;
  // get throws future_error when the promise is destroyed without a value.
  try {
    answer.emplace(reply.get());
  } catch (const std::future_error&) {
    return fail("Response channel closed");
  }
  if (!answer->ok()) return fail("Session init failed: " + answer->error());
  const Json& result = answer->value();
  // A session_id that is missing or not a string, such as a number, fails the start.
  if (!result.is_object() || !result.contains("session_id") || !result["session_id"].is_string())
    return fail("No session_id in init_session response");
  std::string session_id = result["session_id"].get<std::string>();

  chat_log("Session started with Claude session ID: " + session_id);
  {
    std::lock_guard lock(sessions_mu_);
    // Taking up an existing id again in a new sidecar replaces its record with the new generation.
    sessions_.insert_or_assign(session_id,
                               ChatSession{session_id, args.document_public_id, args.document_title, written.value()});
  }
  {
    std::lock_guard lock(tables_->sessions_mu);
    tables_->session_generations.insert_or_assign(session_id, written.value());
  }
  bool died;
  {
    std::lock_guard lock(tables_->pending_mu);
    died = tables_->ended_generations.count(written.value()) > 0;
  }
  // It answered and died before the session was recorded: its reader could not tell it.
  if (died) report_sidecar_died(app, *tables_, written.value());
  return session_id;
}

Result<void> ChatManager::send_tracked(const std::string& session_id, const Json& request,
                                       const std::string& request_id) {
  {
    std::lock_guard lock(tables_->sessions_mu);
    // Mapped before the write so an answer arriving at once can be routed; a failed write removes
    // the mapping again.
    tables_->request_sessions.insert_or_assign(request_id, session_id);
  }
  // With the session given, the write fails with "Session <id> not found" when that session's
  // sidecar is no longer the one running.
  auto written = write_line(request, &session_id);
  if (!written) {
    std::lock_guard lock(tables_->sessions_mu);
    tables_->request_sessions.erase(request_id);
    return fail(written.error());
  }
  return {};
}

bool ChatManager::has_session(const std::string& session_id) {
  std::lock_guard lock(sessions_mu_);
  return sessions_.count(session_id) > 0;
}

namespace {
Error not_found(const std::string& session_id) { return fail("Session " + session_id + " not found"); }
}  // namespace

Result<void> ChatManager::send_message(SendChatMessageArgs args) {
  // Only the length is logged, never the text.
  chat_log("send_message called - session: " + args.session_id +
           ", message length: " + std::to_string(args.message.size()));
  if (!has_session(args.session_id)) return not_found(args.session_id);
  std::string request_id = new_uuid_v4();
  // Copied because args is moved into the request in the same call, and the order in which
  // arguments are evaluated is unspecified.
  std::string session_id = args.session_id;
  return send_tracked(session_id, make_send_message_request(std::move(args), request_id), request_id);
}

Result<void> ChatManager::update_document(const UpdateChatDocumentArgs& args) {
  if (!has_session(args.session_id)) return not_found(args.session_id);
  std::string request_id = new_uuid_v4();
  return send_tracked(args.session_id, make_update_document_request(args, request_id), request_id);
}

Result<void> ChatManager::submit_tool_result(const SubmitToolResultArgs& args) {
  chat_log("Sending tool result to sidecar: session=" + args.session_id + ", request_id=" + args.request_id);
  if (!has_session(args.session_id)) return not_found(args.session_id);
  std::string request_id = new_uuid_v4();
  return send_tracked(args.session_id, make_tool_result_request(args, request_id), request_id);
}

// No session check: a cancel is written even for a session the manager does not know.
Result<void> ChatManager::cancel_request(const std::string& session_id) {
  chat_log("Cancelling request for session " + session_id);
  return send_to_sidecar(make_cancel_request(session_id, new_uuid_v4()));
}

Result<void> ChatManager::stop_session(const std::string& session_id) {
  chat_log("Stopping session " + session_id);
  if (!has_session(session_id)) return not_found(session_id);
  // The session is forgotten whatever becomes of the line.
  (void)send_to_sidecar(make_stop_session_request(session_id));
  {
    // Removed from both tables, so a second stop fails with "not found".
    std::lock_guard lock(sessions_mu_);
    sessions_.erase(session_id);
  }
  {
    std::lock_guard lock(tables_->sessions_mu);
    tables_->session_generations.erase(session_id);
  }
  chat_log("Session " + session_id + " stopped and removed");
  return {};
}

}  // namespace tessel
