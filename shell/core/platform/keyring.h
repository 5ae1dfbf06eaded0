#pragma once
// The system keyring, where the app keeps secrets such as the agent's API key and the
// desktop sign-in of each cloud server. The real form speaks to the Secret Service over
// D-Bus (GNOME Keyring, KWallet) and lives in the platform adapter; MemoryKeyring
// stands in for it in tests.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "core/util/result.h"

namespace tessel {

// Which item: the account it is kept under and, for a secret that belongs to one
// server, that server's address, kept as a second attribute of the item so that the
// user's keyring tool shows which server a sign-in is for.
struct KeyringKey {
  KeyringKey(const char* a) : account(a) {}
  KeyringKey(std::string a) : account(std::move(a)) {}
  KeyringKey(std::string a, std::string s) : account(std::move(a)), server(std::move(s)) {}
  std::string account;
  std::string server;  // empty: the secret names no server

  bool operator<(const KeyringKey& o) const { return std::tie(account, server) < std::tie(o.account, o.server); }
};

class Keyring {
 public:
  virtual ~Keyring() = default;
  // nullopt when nothing is stored under `key`; an error when no keyring answers.
  virtual Result<std::optional<std::string>> load(const KeyringKey& key) = 0;
  virtual Result<void> store(const KeyringKey& key, const std::string& label, const std::string& secret) = 0;
  // Removing what is not there succeeds.
  virtual Result<void> erase(const KeyringKey& key) = 0;
};

class MemoryKeyring : public Keyring {
 public:
  // With `available` false every call fails the way a missing Secret Service does.
  explicit MemoryKeyring(bool available = true) : available_(available) {}
  Result<std::optional<std::string>> load(const KeyringKey& key) override;
  Result<void> store(const KeyringKey& key, const std::string& label, const std::string& secret) override;
  Result<void> erase(const KeyringKey& key) override;
  void set_available(bool available);
  // How many items are kept: the real keyring would show the user as many.
  std::size_t size();

 private:
  std::mutex mu_;
  bool available_;
  std::map<KeyringKey, std::string> secrets_;
};

inline constexpr const char* kNoKeyringText = "No keyring answered (no Secret Service is running)";

}  // namespace tessel
