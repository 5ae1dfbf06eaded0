#include "core/oauth/desktop_session.h"

namespace tessel {

Result<void> check_desktop_token(const std::string& token) {
  if (token.empty()) return fail("The sign-in token is empty");
  if (token.size() > kMaxDesktopTokenBytes) return fail("The sign-in token is too long");
  for (unsigned char c : token)
    if (c < 0x20 || c > 0x7e) return fail("The sign-in token holds characters a request header cannot carry");
  return {};
}

Result<std::optional<std::string>> DesktopSession::token(const std::string& server) {
  std::lock_guard lock(mu_);
  if (auto it = known_.find(server); it != known_.end()) return it->second.token;
  auto loaded = keyring_.load(KeyringKey(kDesktopSessionAccount, server));
  if (!loaded) return fail(loaded.error());
  // A value some other program put there is only used when it could be sent at all.
  std::optional<std::string> token = loaded.value();
  if (token && !check_desktop_token(*token)) token.reset();
  known_[server] = Known{token, true};
  return token;
}

Result<void> DesktopSession::keep(const std::string& server, const std::string& token) {
  if (auto valid = check_desktop_token(token); !valid) return valid;
  std::lock_guard lock(mu_);
  Known& known = known_[server];
  if (known.token == token && known.in_keyring) return {};
  known = Known{token, false};
  auto stored = keyring_.store(KeyringKey(kDesktopSessionAccount, server), "Tessel Docs: sign-in to " + server, token);
  if (!stored) return stored;
  known.in_keyring = true;
  return {};
}

Result<void> DesktopSession::forget(const std::string& server) {
  std::lock_guard lock(mu_);
  known_[server] = Known{std::nullopt, false};
  auto erased = keyring_.erase(KeyringKey(kDesktopSessionAccount, server));
  if (!erased) return erased;
  known_[server].in_keyring = true;
  return {};
}

}  // namespace tessel
