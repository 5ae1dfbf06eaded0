#pragma once
// The one-shot loopback HTTP server that receives the browser's sign-in callback.
#include <chrono>
#include <string>

#include "core/oauth/oauth_log.h"
#include "core/util/events.h"
#include "core/util/result.h"

namespace tessel {

inline constexpr std::chrono::milliseconds kOAuthServerDeadline = std::chrono::seconds(300);

// Serves "127.0.0.1:<port>" until the first request whose target carries a `token`
// (answered with the success page, then "oauth-token-received" goes to every window)
// or until `deadline` passes, whatever the clients do. Blocks the calling thread for
// at most about `deadline`; the port is released before it returns.
Result<void> run_oauth_server(const std::string& address, EventEmitter& events,
                              std::chrono::milliseconds deadline = kOAuthServerDeadline,
                              const OAuthLog& log = OAuthLog::stdio());

}  // namespace tessel
