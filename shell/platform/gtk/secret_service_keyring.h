#pragma once
// The keyring through libsecret: the Secret Service on the session bus (GNOME
// Keyring, KWallet). Calls block on D-Bus, so they run on worker threads only.
#include "core/platform/keyring.h"

namespace tessel::gtk {

class SecretServiceKeyring : public Keyring {
 public:
  Result<std::optional<std::string>> load(const KeyringKey& key) override;
  Result<void> store(const KeyringKey& key, const std::string& label, const std::string& secret) override;
  Result<void> erase(const KeyringKey& key) override;
};

}  // namespace tessel::gtk
