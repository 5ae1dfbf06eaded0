#include "core/platform/keyring.h"

namespace tessel {

Result<std::optional<std::string>> MemoryKeyring::load(const std::string& account) {
  std::lock_guard lock(mu_);
  if (!available_) return fail(kNoKeyringText);
  auto it = secrets_.find(account);
  if (it == secrets_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

Result<void> MemoryKeyring::store(const std::string& account, const std::string&, const std::string& secret) {
  std::lock_guard lock(mu_);
  if (!available_) return fail(kNoKeyringText);
  secrets_[account] = secret;
  return {};
}

Result<void> MemoryKeyring::erase(const std::string& account) {
  std::lock_guard lock(mu_);
  if (!available_) return fail(kNoKeyringText);
  secrets_.erase(account);
  return {};
}

void MemoryKeyring::set_available(bool available) {
  std::lock_guard lock(mu_);
  available_ = available;
}

}  // namespace tessel
