#include "core/oauth/oauth_flow.h"

namespace tessel {

Result<std::string> start_oauth_flow(AppHandle&, OAuthState&, Launcher&, const std::string&) {
  return fail("Browser sign-in is not available in this build");
}

}  // namespace tessel
