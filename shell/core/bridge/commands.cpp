/*
 * Holds the table of commands the interface may call by name, and the dispatcher that routes each
 * call. Each entry pairs a command function with the thread it runs on. dispatch finds the name by
 * exact match and runs UiThread commands at once. It posts Ordered commands to a one-thread pool,
 * so they run in arrival order, and Async commands to the shared pool. Each command function
 * decodes its arguments with ArgDecoder under its own command name and returns the first decoding
 * error unchanged. Otherwise it calls a service from CommandServices and turns an empty success
 * into JSON null.
 */
#include "core/bridge/commands.h"

#include <array>

#include "core/bridge/agent_commands.h"
#include "core/bridge/arg_decoder.h"
#include "core/bridge/navigation.h"
#include "core/bridge/service_commands.h"
#include "core/bridge/session_commands.h"
#include "core/oauth/oauth_flow.h"

namespace tessel {

namespace {

// Keeps the service's error text and turns success into JSON null.
Result<Json> nothing(const Result<void>& r) {
  if (!r) return fail(r.error());
  return Json(nullptr);
}

Result<Json> open_url(const Json& args, CommandServices& s) {
  ArgDecoder d("open_url", args);
  auto url = d.string("url");
  if (!url) return fail(url.error());
  // A refused address never reaches the launcher. A launcher failure gets the same prefix, for
  // example "Failed to open URL: xdg-open exited with status 4".
  if (!is_external_link(*url)) return fail("Failed to open URL: only http, https and mailto addresses are opened");
  auto r = s.launcher.open(*url);
  if (!r) return fail("Failed to open URL: " + r.error());
  return Json(nullptr);
}

Result<Json> start_oauth(const Json& args, CommandServices& s) {
  ArgDecoder d("start_oauth_flow", args);
  auto api_url = d.string("apiUrl");
  if (!api_url) return fail(api_url.error());
  // The page's apiUrl goes through sign_in_service_url first, and its error is returned as is,
  // before the flow starts or a browser opens.
  auto base = sign_in_service_url(*api_url, s);
  if (!base) return fail(base.error());
  OAuthFlowOptions options;
  // Without a session both hooks stay empty.
  if (s.session) {
    // The shell holds the token before the page hears of it: the page reloads and asks.
    options.remember_token = [session = s.session, server = base.value()](const std::string& token) {
      return session->remember(server, token);
    };
    // The token argument is ignored; persisting is keyed only by server.
    options.keep_token = [session = s.session, server = base.value()](const std::string&) {
      return session->persist(server);
    };
  }
  auto r = start_oauth_flow(s.app, s.oauth, s.launcher, base.value(), std::move(options));
  if (!r) return fail(r.error());
  return Json(r.value());
}

Result<Json> get_code_verifier(const Json&, CommandServices& s) {
  auto v = s.oauth.verifier();
  // An empty verifier is reported as an error, not as null.
  if (!v) return fail("No code verifier found");
  return Json(*v);
}

Result<Json> clear_code_verifier(const Json&, CommandServices& s) {
  // Clearing works whether or not a verifier is held, and it always replies null.
  s.oauth.clear();
  return Json(nullptr);
}

Result<Json> start_chat_session(const Json& args, CommandServices& s) {
  ArgDecoder d("start_chat_session", args);
  // Keys are decoded in this order, and the first failure is reported: arguments {"model": 1} fail
  // on documentPublicId, not on model.
  auto decoded = all_args(d.string("documentPublicId"), d.string("documentTitle"), d.string("message"),
                          d.string("model"), d.optional_string("userProvidedDirectory"), d.optional_string("sessionId"),
                          d.optional_attachments("attachments"), d.optional_string("permissionMode"));
  if (!decoded) return fail(decoded.error());
  auto& [doc_id, doc_title, message, model, dir, session_id, attachments, mode] = *decoded;
  // The fields are initialised by position, so this order must match the decoded tuple and the
  // fields of StartChatSessionArgs.
  StartChatSessionArgs a{std::move(doc_id), std::move(doc_title),  std::move(message),     std::move(model),
                         std::move(dir),    std::move(session_id), std::move(attachments), std::move(mode)};
  auto r = s.chat.start_session(s.app, a);
  if (!r) return fail(r.error());
  return Json(r.value());
}

Result<Json> send_chat_message(const Json& args, CommandServices& s) {
  ArgDecoder d("send_chat_message", args);
  auto decoded = all_args(d.string("sessionId"), d.string("message"), d.optional_string("model"),
                          d.optional_string("userProvidedDirectory"), d.optional_attachments("attachments"),
                          d.optional_string("permissionMode"));
  if (!decoded) return fail(decoded.error());
  auto& [session_id, message, model, dir, attachments, mode] = *decoded;
  return nothing(s.chat.send_message({std::move(session_id), std::move(message), std::move(model), std::move(dir),
                                      std::move(attachments), std::move(mode)}));
}

Result<Json> update_chat_document(const Json& args, CommandServices& s) {
  ArgDecoder d("update_chat_document", args);
  auto decoded = all_args(d.string("sessionId"), d.string("documentContent"), d.optional_string("emojiIcon"));
  if (!decoded) return fail(decoded.error());
  auto& [session_id, content, emoji] = *decoded;
  return nothing(s.chat.update_document({std::move(session_id), std::move(content), std::move(emoji)}));
}

Result<Json> submit_chat_tool_result(const Json& args, CommandServices& s) {
  ArgDecoder d("submit_chat_tool_result", args);
  // d.value takes the result as any JSON value, including null; only a missing key fails.
  auto decoded = all_args(d.string("sessionId"), d.string("requestId"), d.value("result"));
  if (!decoded) return fail(decoded.error());
  auto& [session_id, request_id, result] = *decoded;
  return nothing(s.chat.submit_tool_result({std::move(session_id), std::move(request_id), std::move(result)}));
}

Result<Json> cancel_chat_request(const Json& args, CommandServices& s) {
  ArgDecoder d("cancel_chat_request", args);
  auto session_id = d.string("sessionId");
  if (!session_id) return fail(session_id.error());
  return nothing(s.chat.cancel_request(*session_id));
}

Result<Json> stop_chat_session(const Json& args, CommandServices& s) {
  ArgDecoder d("stop_chat_session", args);
  auto session_id = d.string("sessionId");
  if (!session_id) return fail(session_id.error());
  return nothing(s.chat.stop_session(*session_id));
}

// The size 22 must equal the number of entries. Apart from start_chat_session, which runs Async,
// the chat-session commands and prepare_chat_session share the single ordered thread. Commands
// that only touch in-memory OAuth state or cancel a login run on the UI thread.
constexpr std::array<CommandSpec, 22> kCommands{{
    {"open_url", RunsOn::Async, open_url},
    {"start_oauth_flow", RunsOn::Async, start_oauth},
    {"get_code_verifier", RunsOn::UiThread, get_code_verifier},
    {"clear_code_verifier", RunsOn::UiThread, clear_code_verifier},
    {"start_chat_session", RunsOn::Async, start_chat_session},
    {"send_chat_message", RunsOn::Ordered, send_chat_message},
    {"update_chat_document", RunsOn::Ordered, update_chat_document},
    {"submit_chat_tool_result", RunsOn::Ordered, submit_chat_tool_result},
    {"cancel_chat_request", RunsOn::Ordered, cancel_chat_request},
    {"stop_chat_session", RunsOn::Ordered, stop_chat_session},
    {"get_agent_connection", RunsOn::Async, get_agent_connection},
    {"connect_agent_key", RunsOn::Async, connect_agent_key},
    {"forget_agent_key", RunsOn::Async, forget_agent_key},
    {"set_agent_base_url", RunsOn::Async, set_agent_base_url},
    {"prepare_chat_session", RunsOn::Ordered, prepare_chat_session},
    {"start_agent_login", RunsOn::Async, start_agent_login},
    {"cancel_agent_login", RunsOn::UiThread, cancel_agent_login},
    {"get_service_address", RunsOn::Async, get_service_address},
    {"set_service_address", RunsOn::Async, set_service_address},
    {"get_desktop_token", RunsOn::Async, get_desktop_token},
    {"store_desktop_token", RunsOn::Async, store_desktop_token},
    {"clear_desktop_token", RunsOn::Async, clear_desktop_token},
}};

}  // namespace

// A view over the static table, valid for the whole run.
std::span<const CommandSpec> command_table() { return kCommands; }

// A linear, exact match: "Open_URL" and "open_url " are not found.
const CommandSpec* find_command(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.name == name) return &c;
  return nullptr;
}

// pool_ gets worker_threads threads for Async commands, and ordered_ gets exactly one, which gives
// Ordered commands their arrival order.
CommandDispatcher::CommandDispatcher(CommandServices services, unsigned worker_threads)
    : services_(services),
      pool_(std::make_unique<WorkerPool>(worker_threads)),
      ordered_(std::make_unique<WorkerPool>(1)) {}

void CommandDispatcher::dispatch(const std::string& name, const Json& args, CommandReply reply) {
  const CommandSpec* spec = find_command(name);
  if (!spec) {
    // For example, "command nope not found".
    reply(fail("command " + name + " not found"));
    return;
  }
  if (spec->runs_on == RunsOn::UiThread) {
    // The reply runs before dispatch returns.
    reply(spec->run(args, services_));
    return;
  }
  // Chat commands write to the agent's pipe, which blocks while the agent is slow to
  // read: they keep their order on one thread of their own instead of the UI thread.
  WorkerPool& runner = spec->runs_on == RunsOn::Ordered ? *ordered_ : *pool_;
  // args is copied into the task because the caller's Json may be gone by the time it runs. spec
  // points into the static table, so it stays valid. this is held, so the dispatcher must outlive
  // its queued tasks.
  runner.post([this, spec, args, reply = std::move(reply)] { reply(spec->run(args, services_)); });
}

}  // namespace tessel
