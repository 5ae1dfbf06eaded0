#pragma once
// The one-shot loopback HTTP server that receives the browser's sign-in callback.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/oauth/oauth_log.h"
#include "core/util/events.h"
#include "core/util/result.h"

namespace tessel {

inline constexpr std::chrono::milliseconds kOAuthServerDeadline = std::chrono::seconds(300);
// A browser with many cookies for 127.0.0.1 sends well over the usual 8 KB of headers.
inline constexpr std::size_t kOAuthMaxHeaderBytes = 64 * 1024;

// "5 minutes", "1 second", "250 milliseconds": the deadline as the time-out line states it.
std::string describe_deadline(std::chrono::milliseconds deadline);

class OAuthServer {
 public:
  // Binds and listens on `address` ("127.0.0.1:<port>") at once, so a browser that is
  // quick, or an opener that never returns, finds the port ready. Only a GET whose path
  // is exactly `callback_path` (it carries the flow's secret nonce) can deliver a token.
  static Result<std::shared_ptr<OAuthServer>> listen(const std::string& address, std::string callback_path,
                                                     EventEmitter& events, const OAuthLog& log = OAuthLog::stdio());
  ~OAuthServer();

  // Serves until the first accepted callback (answered with the success page, then
  // "oauth-token-received" goes to every window), until `deadline` passes whatever the
  // clients do, or until cancel(). Blocks the calling thread; the port is released
  // before it returns. Call once.
  Result<void> serve(std::chrono::milliseconds deadline = kOAuthServerDeadline);
  // Stops serve() from any thread (or makes a later serve() return at once) without a
  // token and without an error.
  void cancel();

 private:
  struct Impl;
  explicit OAuthServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// listen() and serve() in one call, for callers that need no gap between them.
Result<void> run_oauth_server(const std::string& address, const std::string& callback_path, EventEmitter& events,
                              std::chrono::milliseconds deadline = kOAuthServerDeadline,
                              const OAuthLog& log = OAuthLog::stdio());

}  // namespace tessel
