#pragma once
// Browser sign-in with PKCE and a loopback callback.
//
// PLACEHOLDER until the sign-in work lands: fails with a plain text.
#include <string>

#include "core/bridge/app_handle.h"
#include "core/oauth/oauth_state.h"
#include "core/platform/launcher.h"
#include "core/util/result.h"

namespace tessel {

// Runs on a worker thread; returns the loopback redirect URI.
Result<std::string> start_oauth_flow(AppHandle& app, OAuthState& state, Launcher& launcher,
                                     const std::string& api_url);

}  // namespace tessel
