/*
 * Puts a per-server cache of sign-in tokens in front of the keyring. Each change to an entry
 * raises its generation. write() copies the entry, calls the keyring outside mu_, and updates due
 * and in_keyring only if the generation has not moved meanwhile, so a slow store cannot mark a
 * later forget as done.
 */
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
  {
    std::lock_guard lock(mu_);
    // A cached entry answers without the keyring, even one that records no token.
    if (auto it = known_.find(server); it != known_.end()) return it->second.token;
  }
  auto loaded = keyring_.load(KeyringKey(kDesktopSessionAccount, server));
  if (!loaded) return fail(loaded.error());
  // A value some other program put there is only used when it could be sent at all.
  std::optional<std::string> token = loaded.value();
  if (token && !check_desktop_token(*token)) token.reset();
  std::lock_guard lock(mu_);
  // A keep or forget that came meanwhile is newer than what was read.
  auto [it, fresh] = known_.try_emplace(server, Known{token, true});
  return it->second.token;
}

Result<void> DesktopSession::remember(const std::string& server, const std::string& token) {
  if (auto valid = check_desktop_token(token); !valid) return valid;
  std::lock_guard lock(mu_);
  Known& known = known_[server];
  // A token already stored or pending is not queued again; keep() notices this through the
  // unchanged generation.
  if (known.token == token && (known.in_keyring || known.due)) return {};
  known = Known{token, false, true, known.generation + 1};
  return {};
}

Result<void> DesktopSession::persist(const std::string& server) { return write(server); }

Result<void> DesktopSession::keep(const std::string& server, const std::string& token) {
  unsigned before;
  {
    std::lock_guard lock(mu_);
    before = known_[server].generation;
  }
  if (auto r = remember(server, token); !r) return r;
  {
    std::lock_guard lock(mu_);
    if (known_[server].generation == before) return {};  // already kept or on its way
  }
  return write(server);
}

Result<void> DesktopSession::forget(const std::string& server) {
  {
    std::lock_guard lock(mu_);
    Known& known = known_[server];
    known = Known{std::nullopt, false, true, known.generation + 1};
  }
  return write(server);
}

Result<void> DesktopSession::write(const std::string& server) {
  std::lock_guard writing(write_mu_);
  Known wanted;
  {
    std::lock_guard lock(mu_);
    wanted = known_[server];
  }
  KeyringKey key(kDesktopSessionAccount, server);
  Result<void> r =
      wanted.token ? keyring_.store(key, "Tessel Docs: sign-in to " + server, *wanted.token) : keyring_.erase(key);
  std::lock_guard lock(mu_);
  Known& known = known_[server];
  // When the generation has moved, the flags are left for the newer change.
  if (known.generation == wanted.generation) {
    known.due = false;
    known.in_keyring = r.ok();
  }
  return r;
}

}  // namespace tessel
