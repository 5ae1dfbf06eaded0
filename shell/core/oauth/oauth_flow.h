#pragma once
// Browser sign-in with PKCE and a loopback callback: "start_oauth_flow".
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/oauth/oauth_log.h"
#include "core/oauth/oauth_server.h"
#include "core/oauth/oauth_state.h"
#include "core/platform/launcher.h"
#include "core/util/app_handle.h"
#include "core/util/result.h"

namespace tessel {

struct OAuthFlowOptions {
  std::chrono::milliseconds server_deadline = kOAuthServerDeadline;
  OAuthLog log = OAuthLog::stdio();
  // Defaults to find_available_port().
  std::function<Result<uint16_t>()> find_port;
  // Runs the callback server task. Defaults to a detached thread: nobody awaits it,
  // and it must not hold one of the command workers for up to five minutes.
  std::function<void(std::function<void()>)> spawn;
  // The delivered token: remember_token runs before "oauth-token-received" is emitted
  // (the page reloads and asks for it), keep_token after it (a keyring may wait on an
  // unlock prompt). Failures are logged; the event still goes out.
  std::function<Result<void>(const std::string& token)> remember_token;
  std::function<Result<void>(const std::string& token)> keep_token;
};

// apiUrl + "/auth/login?redirect_uri=" + encoded redirect URI + PKCE parameters.
std::string oauth_login_address(const std::string& api_url, const std::string& redirect_uri,
                                const std::string& code_challenge);

// Runs on a command worker thread. The callback server is listening and serving on its
// own thread before the browser is opened; returns the loopback redirect URI
// "http://127.0.0.1:<port>/callback/<nonce>" once the browser was opened.
Result<std::string> start_oauth_flow(AppHandle& app, OAuthState& state, Launcher& launcher, const std::string& api_url,
                                     OAuthFlowOptions options = {});

}  // namespace tessel
