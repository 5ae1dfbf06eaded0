#pragma once
// The real key check: the sidecar bundle run once with --check-key, the key in its
// environment (never on its command line), its verdict one JSON line on stdout.
#include <chrono>

#include "core/chat/agent_connection.h"
#include "core/util/app_handle.h"

namespace tessel {

class SidecarKeyChecker : public KeyChecker {
 public:
  explicit SidecarKeyChecker(const AppHandle& app, std::chrono::milliseconds timeout = std::chrono::seconds(30))
      : app_(app), timeout_(timeout) {}
  Result<KeyVerdict> check(const std::string& key, const std::optional<std::string>& base_url) override;

 private:
  AppHandle app_;
  std::chrono::milliseconds timeout_;
};

// Reads the verdict line the checker prints.
Result<KeyVerdict> parse_key_verdict(const std::string& line);

}  // namespace tessel
