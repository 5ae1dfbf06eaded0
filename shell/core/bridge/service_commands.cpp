/*
 * Commands that read and change the cloud server address. Each one fails with a single message
 * when the build keeps no ServiceAddress. Setting returns the same description as reading, so the
 * page sees the outcome at once.
 */
#include "core/bridge/service_commands.h"

#include "core/bridge/arg_decoder.h"
#include "core/platform/service_address.h"

namespace tessel {

namespace {
Result<ServiceAddress*> address(CommandServices& s) {
  if (!s.service) return fail("The server address is not available in this build");
  return s.service;
}
}  // namespace

Result<Json> get_service_address(const Json&, CommandServices& s) {
  auto a = address(s);
  if (!a) return fail(a.error());
  return a.value()->describe();
}

Result<Json> set_service_address(const Json& args, CommandServices& s) {
  auto a = address(s);
  if (!a) return fail(a.error());
  ArgDecoder d("set_service_address", args);
  auto url = d.optional_string("serviceUrl");
  // This fails only on a wrong type. Absent or null passes on to set as an empty value.
  if (!url) return fail(url.error());
  auto r = a.value()->set(url.value());
  if (!r) return fail(r.error());
  return a.value()->describe();
}

Result<std::string> sign_in_service_url(const std::string& page_api_url, CommandServices& s) {
  // Without a kept address, the page's URL is used unchanged.
  if (!s.service) return page_api_url;
  const std::string& active = s.service->active();
  auto page = normalize_service_url(page_api_url);
  // A page URL that cannot be normalized gets the same refusal as one naming another server.
  if (!page || page.value() != active)
    return fail("The app's server is " + active + "; restart Tessel Docs to sign in to it.");
  return active;
}

}  // namespace tessel
