/*
 * Implements the bridge commands for the agent connection, plus login and session preparation.
 * Connection commands first require CommandServices::agent and change the stored key or base URL
 * through it. They then restart the sidecar and ask it for its status, so the page sees the state
 * of the new process. Status replies merge the sidecar's answer with agent.describe() through
 * connection_for_page. Login returns null once the child process is started, and session
 * preparation returns null once chat.post accepts the request.
 */
#include "core/bridge/agent_commands.h"

#include "core/bridge/arg_decoder.h"
#include "core/chat/chat_log.h"
#include "core/chat/key_check.h"
#include "core/chat/sidecar_resources.h"

namespace tessel {

namespace {

constexpr std::chrono::seconds kStatusTimeout{30};

// Fails with a fixed text when the build has no agent connection. Every connection command checks
// this before decoding its arguments.
Result<AgentConnection*> connection(CommandServices& s) {
  if (!s.agent) return fail("The agent's connection is not available in this build");
  return s.agent;
}

Json member_or_null(const Json& j, const char* key) {
  return j.is_object() && j.contains(key) ? j[key] : Json(nullptr);
}

Result<Json> status(CommandServices& s, AgentConnection& agent) {
  // Waits up to kStatusTimeout for the sidecar; on failure, the chat layer's error text is passed
  // on unchanged.
  auto answer = s.chat.request(s.app, "get_agent_status", Json::object(), kStatusTimeout);
  if (!answer) return fail(answer.error());
  return connection_for_page(answer.value(), agent.describe());
}

// A new connection counts from the next agent process on: the sidecar is started
// again with it in its environment.
Result<Json> restarted_status(CommandServices& s, AgentConnection& agent) {
  auto r = s.chat.restart_sidecar();
  if (!r) return fail(r.error());
  return status(s, agent);
}

}  // namespace

Json connection_for_page(const Json& st, const Json& storage) {
  Json out = Json::object();
  // True only for a boolean true. A missing key, the string "true" or a non-object status all give
  // false.
  out["connected"] =
      st.is_object() && st.contains("connected") && st["connected"].is_boolean() && st["connected"].get<bool>();
  out["method"] = member_or_null(st, "method");
  // Only ever the last four characters, as the sidecar sent them; anything longer is dropped.
  Json ending = member_or_null(st, "key_ending");
  // e.g. "1234" passes, while "12345" or a number becomes null.
  out["keyEnding"] = ending.is_string() && ending.get<std::string>().size() <= 4 ? ending : Json(nullptr);
  out["provider"] = member_or_null(st, "provider");
  out["problem"] = member_or_null(st, "problem");
  out["keyStorage"] = member_or_null(storage, "keyStorage");
  out["baseUrl"] = member_or_null(storage, "baseUrl");
  return out;
}

Result<Json> get_agent_connection(const Json&, CommandServices& s) {
  auto agent = connection(s);
  if (!agent) return fail(agent.error());
  return status(s, *agent.value());
}

Result<Json> connect_agent_key(const Json& args, CommandServices& s) {
  auto agent = connection(s);
  if (!agent) return fail(agent.error());
  ArgDecoder d("connect_agent_key", args);
  auto key = d.string("apiKey");
  if (!key) return fail(key.error());
  // allowFile defaults to false when absent or null.
  auto allow_file = d.optional_bool("allowFile");
  if (!allow_file) return fail(allow_file.error());
  chat_log("Checking an API key entered in the app");
  SidecarKeyChecker checker(s.app);
  auto stored = agent.value()->connect_key(key.value(), allow_file.value().value_or(false), checker);
  if (!stored) {
    chat_log("The key was not kept: " + stored.error());
    return fail(stored.error());
  }
  // A null "stored" means no keyring took the key. The page gets keyringMissing and the sidecar is
  // not restarted.
  if (stored.value()["stored"].is_null()) {
    Json out = Json::object();
    out["keyringMissing"] = true;
    return out;
  }
  return restarted_status(s, *agent.value());
}

Result<Json> forget_agent_key(const Json&, CommandServices& s) {
  auto agent = connection(s);
  if (!agent) return fail(agent.error());
  auto r = agent.value()->forget_key();
  if (!r) return fail(r.error());
  return restarted_status(s, *agent.value());
}

Result<Json> set_agent_base_url(const Json& args, CommandServices& s) {
  auto agent = connection(s);
  if (!agent) return fail(agent.error());
  ArgDecoder d("set_agent_base_url", args);
  auto url = d.optional_string("baseUrl");
  if (!url) return fail(url.error());
  auto r = agent.value()->set_base_url(url.value());
  if (!r) return fail(r.error());
  return restarted_status(s, *agent.value());
}

Result<Json> start_agent_login(const Json& args, CommandServices& s) {
  if (!s.login) return fail("Signing in is not available in this build");
  ArgDecoder d("start_agent_login", args);
  auto account = d.optional_string("account");
  if (!account) return fail(account.error());
  // An absent or null account means "claudeai". Any other name outside the two accepted ones is
  // refused before any process starts.
  std::string kind = account.value().value_or("claudeai");
  if (kind != "claudeai" && kind != "console")
    return fail("Invalid args for start_agent_login: account must be \"claudeai\" or \"console\"");
  std::string browser = s.launcher.program_path();
  // An empty launcher path stops the login, since the child's BROWSER variable would be empty.
  if (browser.empty()) return fail("There is no program to open the browser with");
  auto cli = get_claude_cli_path(s.app);
  if (!cli) return fail(cli.error());
  LoginCommand c;
  const std::string& path = cli.value();
  // A JavaScript entry file is run through node, with its path as the first argument; size > 3
  // rules out a bare ".js". Example: "/x/cli.mjs" with account "console" becomes node "/x/cli.mjs"
  // auth login --console.
  bool script = path.size() > 3 && (path.ends_with(".js") || path.ends_with(".mjs") || path.ends_with(".cjs"));
  if (script) {
    auto node = get_node_path(s.app);
    if (!node) return fail(node.error());
    c.executable = node.value();
    c.arguments = {path};
  } else {
    c.executable = path;
  }
  // The login arguments come after the script path, if there is one.
  c.arguments.insert(c.arguments.end(), {"auth", "login", "--" + kind});
  c.env = {
      {"BROWSER", browser}, {"DISABLE_AUTOUPDATER", "1"}, {"DISABLE_TELEMETRY", "1"}, {"DISABLE_ERROR_REPORTING", "1"}};
  auto r = s.login->start(s.app.events, c);
  if (!r) return fail(r.error());
  return Json(nullptr);
}

Result<Json> cancel_agent_login(const Json&, CommandServices& s) {
  // Without a login facility, cancelling does nothing and still succeeds.
  if (s.login) s.login->cancel();
  return Json(nullptr);
}

Result<Json> prepare_chat_session(const Json& args, CommandServices& s) {
  ArgDecoder d("prepare_chat_session", args);
  auto title = d.string("documentTitle");
  if (!title) return fail(title.error());
  auto folder = d.optional_string("userProvidedDirectory");
  if (!folder) return fail(folder.error());
  auto model = d.optional_string("model");
  if (!model) return fail(model.error());
  auto mode = d.optional_string("permissionMode");
  if (!mode) return fail(mode.error());
  // Absent or null options are sent to the sidecar as JSON null rather than left out.
  auto opt = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  Json params = Json::object();
  params["document_title"] = title.value();
  params["user_provided_directory"] = opt(folder.value());
  params["model"] = opt(model.value());
  params["permission_mode"] = opt(mode.value());
  // Keys are renamed to snake_case for the sidecar.
  auto r = s.chat.post(s.app, "prepare_session", std::move(params));
  if (!r) return fail(r.error());
  return Json(nullptr);
}

}  // namespace tessel
