#pragma once
// The cloud server the app talks to. The build carries a default (a development
// stand-in unless the build says otherwise); the user can point the installed app at
// a team's server, kept in settings.json as "serviceUrl". The address goes into the
// content policy header, the page's start script and the browser sign-in, so only a
// plain http(s) address passes: no user name or password, no query or fragment, no
// dot segments, escapes or backslashes in its path.
//
// A change counts from the next start: the policy and the page's start script are
// fixed when the window is built, and the page's documents, sockets and session
// belong to the server they were opened with.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "core/util/result.h"

namespace tessel {

// The address in its one spelling (lower-case scheme and host, no trailing slash), or
// the text to show the user.
Result<std::string> normalize_service_url(std::string_view text);

class ServiceAddress {
 public:
  // Reads the setting once: that is the address this process runs with.
  ServiceAddress(std::filesystem::path settings_file, std::string build_default);

  const std::string& active() const { return active_; }
  const std::string& build_default() const { return default_; }
  // Set when the stored value could not be used (the default runs instead).
  const std::string& problem() const { return problem_; }

  // The address the next start will use.
  std::string next();
  // Stores a new address (normalised); nullopt or "" goes back to the default.
  Result<void> set(const std::optional<std::string>& url);

  // {serviceUrl, defaultServiceUrl, isDefault, activeServiceUrl, restartNeeded} for the page.
  Json describe();

 private:
  std::optional<std::string> stored(std::string* problem);

  std::filesystem::path file_;
  std::string default_;
  std::string active_;
  std::string problem_;
};

// The document-start script that hands the address to the page, as a read-only global
// `__TESSEL_SERVICE_URL__` that no page script can replace.
std::string service_address_script(std::string_view url);

inline constexpr const char* kServiceUrlSetting = "serviceUrl";

}  // namespace tessel
