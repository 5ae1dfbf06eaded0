#pragma once
// The system keyring, where the app keeps secrets such as the agent's API key. The
// real form speaks to the Secret Service over D-Bus (GNOME Keyring, KWallet) and lives
// in the platform adapter; MemoryKeyring stands in for it in tests.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/util/result.h"

namespace tessel {

class Keyring {
 public:
  virtual ~Keyring() = default;
  // nullopt when nothing is stored under `account`; an error when no keyring answers.
  virtual Result<std::optional<std::string>> load(const std::string& account) = 0;
  virtual Result<void> store(const std::string& account, const std::string& label, const std::string& secret) = 0;
  // Removing what is not there succeeds.
  virtual Result<void> erase(const std::string& account) = 0;
};

class MemoryKeyring : public Keyring {
 public:
  // With `available` false every call fails the way a missing Secret Service does.
  explicit MemoryKeyring(bool available = true) : available_(available) {}
  Result<std::optional<std::string>> load(const std::string& account) override;
  Result<void> store(const std::string& account, const std::string& label, const std::string& secret) override;
  Result<void> erase(const std::string& account) override;
  void set_available(bool available);

 private:
  std::mutex mu_;
  bool available_;
  std::map<std::string, std::string> secrets_;
};

inline constexpr const char* kNoKeyringText = "No keyring answered (no Secret Service is running)";

}  // namespace tessel
