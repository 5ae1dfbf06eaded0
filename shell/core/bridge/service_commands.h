#pragma once
// The commands of the cloud server's address: what it is now and after the next
// start, and changing it. The sign-in through the browser also takes its address
// from here, never from the page alone.
#include "core/bridge/commands.h"

namespace tessel {

Result<Json> get_service_address(const Json& args, CommandServices& s);
// {serviceUrl: text | null}: null or "" goes back to the build's default.
Result<Json> set_service_address(const Json& args, CommandServices& s);

// The service base the browser sign-in may use: the shell's own address when it keeps
// one; the page's `apiUrl` must then name the same server (a page still running with
// an address changed since its start is refused rather than sent elsewhere).
Result<std::string> sign_in_service_url(const std::string& page_api_url, CommandServices& s);

}  // namespace tessel
