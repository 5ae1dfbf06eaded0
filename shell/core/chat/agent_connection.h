#pragma once
// The agent's connection as the shell keeps it: an API key the user entered (in the
// system keyring, or in a user-only file when no keyring answers and the user agreed)
// and an Anthropic-compatible base address from the settings. Both reach the agent
// only through the sidecar's environment; nothing here writes them to a log.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/chat/child_process.h"
#include "core/platform/keyring.h"
#include "core/util/json.h"
#include "core/util/result.h"

namespace tessel {

struct KeyVerdict {
  bool ok = false;
  std::string reason;   // "refused", "offline", "gateway", "unexpected" when not ok
  std::string message;  // the text for the user when not ok
};

// One minimal request to the Messages API with a key, before it is kept.
class KeyChecker {
 public:
  virtual ~KeyChecker() = default;
  virtual Result<KeyVerdict> check(const std::string& key, const std::optional<std::string>& base_url) = 0;
};

inline constexpr const char* kKeyringAccount = "agent-api-key";

class AgentConnection {
 public:
  // `config_dir` holds the settings and, with consent, the key file.
  AgentConnection(Keyring& keyring, std::filesystem::path config_dir);

  // The sidecar's extra environment: TESSEL_AGENT_API_KEY and TESSEL_AGENT_BASE_URL when set.
  std::vector<EnvVar> agent_env();

  // Checks the key, then keeps it. Answers {"stored": "keyring"|"file"}, or, when no
  // keyring answers and `allow_file` is false, {"stored": null, "keyringMissing": true}
  // so that the user can be asked. A refused key fails with the checker's text.
  Result<Json> connect_key(const std::string& key, bool allow_file, KeyChecker& checker);
  // Removes the key from the keyring and from the file.
  Result<void> forget_key();

  std::optional<std::string> base_url();
  // nullopt or "" clears it.
  Result<void> set_base_url(const std::optional<std::string>& url);

  // Where the key is kept ("keyring", "file" or null) and the base address, for the page.
  Json describe();

  std::filesystem::path key_file() const { return dir_ / "agent-key"; }
  std::filesystem::path settings_file() const { return dir_ / "settings.json"; }

 private:
  struct Stored {
    std::optional<std::string> key;
    const char* where = nullptr;
  };
  Stored load_key();
  Json read_settings();

  std::mutex mu_;
  Keyring& keyring_;
  std::filesystem::path dir_;
};

// Empty unless the text is a plausible key: one line of printable ASCII without spaces.
std::string key_problem(const std::string& key);
// Empty unless the address may carry a key: https, or http to this machine only.
std::string base_url_problem(const std::string& url);

}  // namespace tessel
