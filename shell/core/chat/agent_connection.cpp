#include "core/chat/agent_connection.h"

#include "core/chat/chat_log.h"
#include "core/platform/settings_file.h"
#include "core/platform/user_files.h"

namespace tessel {

namespace fs = std::filesystem;

AgentConnection::AgentConnection(Keyring& keyring, fs::path config_dir)
    : keyring_(keyring), dir_(std::move(config_dir)) {}

std::string key_problem(const std::string& key) {
  if (key.empty()) return "Enter an API key.";
  if (key.size() > 512) return "That is too long for an API key. Copy the key again from the Anthropic Console.";
  for (unsigned char c : key)
    if (c <= 0x20 || c >= 0x7f)
      return "An API key is one line of letters, digits and dashes. Copy it again from the Anthropic Console.";
  return {};
}

std::string base_url_problem(const std::string& url) {
  auto host_of = [&](std::size_t scheme_len) {
    std::string rest = url.substr(scheme_len);
    std::size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    if (authority.find('@') != std::string::npos) return std::string("@");
    if (!authority.empty() && authority[0] == '[') return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
  };
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7f) return "The address must not contain spaces or special characters.";
  std::string host;
  if (url.rfind("https://", 0) == 0) host = host_of(8);
  else if (url.rfind("http://", 0) == 0) {
    host = host_of(7);
    // The key travels in a header: in clear text only as far as this machine.
    if (host != "127.0.0.1" && host != "localhost" && host != "[::1]")
      return "Use an https:// address. Plain http:// is accepted only for a proxy on this computer (127.0.0.1 or "
             "localhost).";
  } else return "Enter an address starting with https:// (or http:// for a proxy on this computer).";
  if (host.empty()) return "The address has no host name.";
  if (host == "@") return "The address must not contain a user name or password.";
  return {};
}

Json AgentConnection::read_settings() { return read_settings_file(settings_file()); }

std::optional<std::string> AgentConnection::base_url() {
  std::lock_guard lock(mu_);
  Json s = read_settings();
  if (s.contains("agentBaseUrl") && s["agentBaseUrl"].is_string()) {
    std::string url = s["agentBaseUrl"].get<std::string>();
    if (!url.empty() && base_url_problem(url).empty()) return url;
  }
  return std::nullopt;
}

Result<void> AgentConnection::set_base_url(const std::optional<std::string>& url) {
  if (url && !url->empty()) {
    if (auto p = base_url_problem(*url); !p.empty()) return fail(p);
  }
  // The file is shared with other settings: the update holds their lock, not ours.
  return update_settings_file(settings_file(), [&](Json& s) {
    if (url && !url->empty()) s["agentBaseUrl"] = *url;
    else s.erase("agentBaseUrl");
  });
}

AgentConnection::Stored AgentConnection::load_key() {
  auto from_keyring = keyring_.load(kKeyringAccount);
  if (from_keyring && from_keyring.value()) return {from_keyring.value(), "keyring"};
  if (!from_keyring) chat_log("Keyring: " + from_keyring.error());
  auto from_file = read_user_file(key_file());
  if (from_file && from_file.value()) {
    std::string k = *from_file.value();
    while (!k.empty() && (k.back() == '\n' || k.back() == '\r')) k.pop_back();
    if (key_problem(k).empty()) return {k, "file"};
  }
  return {};
}

std::vector<EnvVar> AgentConnection::agent_env() {
  std::vector<EnvVar> env;
  std::optional<std::string> url = base_url();
  std::lock_guard lock(mu_);
  Stored s = load_key();
  if (s.key) env.push_back({"TESSEL_AGENT_API_KEY", *s.key});
  if (url) env.push_back({"TESSEL_AGENT_BASE_URL", *url});
  return env;
}

Result<Json> AgentConnection::connect_key(const std::string& key, bool allow_file, KeyChecker& checker) {
  if (auto p = key_problem(key); !p.empty()) return fail(p);
  auto verdict = checker.check(key, base_url());
  if (!verdict) return fail("The key could not be checked: " + verdict.error());
  if (!verdict->ok) return fail(verdict->message);

  std::lock_guard lock(mu_);
  Json out = Json::object();
  auto stored = keyring_.store(kKeyringAccount, "Tessel Docs: API key of the AI agent", key);
  if (stored) {
    // A key kept in the file earlier must not outlive the one in the keyring.
    (void)remove_user_file(key_file());
    out["stored"] = "keyring";
    return out;
  }
  chat_log("Keyring: " + stored.error());
  if (!allow_file) {
    out["stored"] = nullptr;
    out["keyringMissing"] = true;
    return out;
  }
  auto written = write_user_file(key_file(), key + "\n");
  if (!written) return fail(written.error());
  out["stored"] = "file";
  return out;
}

Result<void> AgentConnection::forget_key() {
  std::lock_guard lock(mu_);
  auto from_keyring = keyring_.erase(kKeyringAccount);
  auto from_file = remove_user_file(key_file());
  if (!from_file) return fail(from_file.error());
  // With no keyring there was nothing in it to forget; the file is gone.
  if (!from_keyring) chat_log("Keyring: " + from_keyring.error());
  return {};
}

Json AgentConnection::describe() {
  std::optional<std::string> url = base_url();
  std::lock_guard lock(mu_);
  Stored s = load_key();
  Json out = Json::object();
  out["keyStorage"] = s.where ? Json(s.where) : Json(nullptr);
  out["baseUrl"] = url ? Json(*url) : Json(nullptr);
  return out;
}

}  // namespace tessel
