#pragma once
// The desktop sign-in token of each cloud server, kept in the system keyring (one item
// per server: the account "desktop-session" and the server's address). The page keeps
// it only in memory and asks for it at start; WebKit would write web storage to disk
// in the clear.
//
// This process also remembers what it kept or read, per server: a page reload then
// needs no keyring round trip, and without a keyring a sign-in still lasts until the
// app quits (it is then lost, never written anywhere else).
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/platform/keyring.h"
#include "core/util/result.h"

namespace tessel {

inline constexpr const char* kDesktopSessionAccount = "desktop-session";
// Far above any session token a service hands out; keeps a page bug from filling the keyring.
inline constexpr std::size_t kMaxDesktopTokenBytes = 16 * 1024;

// The token goes into an Authorization header: printable ASCII only, not empty.
Result<void> check_desktop_token(const std::string& token);

class DesktopSession {
 public:
  explicit DesktopSession(Keyring& keyring) : keyring_(keyring) {}

  // The token of `server` (a normalised address), or nullopt when there is none.
  // Fails only when no keyring answers and this process has not seen one either.
  Result<std::optional<std::string>> token(const std::string& server);
  // Remembered at once; an error says only that the keyring did not keep it. A token
  // already kept, or on its way to the keyring, is not written again.
  Result<void> keep(const std::string& server, const std::string& token);
  // keep() in two steps, for the browser sign-in: remember() answers the page from
  // memory at once (a keyring may sit on an unlock prompt for long), persist() writes.
  Result<void> remember(const std::string& server, const std::string& token);
  Result<void> persist(const std::string& server);
  // Forgotten at once; an error says only that the keyring may still hold it.
  Result<void> forget(const std::string& server);

 private:
  struct Known {
    std::optional<std::string> token;
    bool in_keyring = false;  // the keyring holds exactly `token` (or nothing, for none)
    bool due = false;         // a write of `token` is under way or about to be
    unsigned generation = 0;
  };
  Result<void> write(const std::string& server);

  Keyring& keyring_;
  std::mutex mu_;        // the memory only; never held across a keyring call
  std::mutex write_mu_;  // keyring writes one at a time, so a keep and a forget land in order
  std::map<std::string, Known> known_;
};

}  // namespace tessel
