/*
 * Holds secrets in a map keyed by account and server, with each call under one mutex. When marked
 * unavailable, load, store and erase fail with kNoKeyringText, while size still reports the map.
 */
#include "core/platform/keyring.h"

namespace tessel {

Result<std::optional<std::string>> MemoryKeyring::load(const KeyringKey& key) {
  std::lock_guard lock(mu_);
  if (!available_) return fail(kNoKeyringText);
  auto it = secrets_.find(key);
  // An absent key succeeds with an empty optional, which keeps it apart from the failure of a
  // missing keyring.
  if (it == secrets_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

// The label is not kept in this form.
Result<void> MemoryKeyring::store(const KeyringKey& key, const std::string&, const std::string& secret) {
  std::lock_guard lock(mu_);
  if (!available_) return fail(kNoKeyringText);
  secrets_[key] = secret;
  return {};
}

Result<void> MemoryKeyring::erase(const KeyringKey& key) {
  std::lock_guard lock(mu_);
  if (!available_) return fail(kNoKeyringText);
  // Erasing a key that is not there still succeeds.
  secrets_.erase(key);
  return {};
}

std::size_t MemoryKeyring::size() {
  std::lock_guard lock(mu_);
  return secrets_.size();
}

void MemoryKeyring::set_available(bool available) {
  std::lock_guard lock(mu_);
  available_ = available;
}

}  // namespace tessel
