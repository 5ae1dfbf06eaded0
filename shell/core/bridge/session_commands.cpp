/*
 * Commands that read, keep and forget the desktop sign-in token held by a DesktopSession for each
 * server. Each command first requires both the session and the service address. server_of chooses
 * the server from an optional "serviceUrl" or falls back to the active one. The stored token is
 * validated before the server is resolved or the keyring is touched.
 */
#include "core/bridge/session_commands.h"

#include "core/bridge/arg_decoder.h"
#include "core/oauth/desktop_session.h"
#include "core/platform/service_address.h"

namespace tessel {

namespace {

Result<DesktopSession*> session(CommandServices& s) {
  // The service is required as well, because server_of and get_desktop_token call
  // s.service->active() without checking it again.
  if (!s.session || !s.service) return fail("The sign-in keyring is not available in this build");
  return s.session;
}

// The named server in its one spelling, or the server this process runs with.
Result<std::string> server_of(ArgDecoder& d, CommandServices& s) {
  auto named = d.optional_string("serviceUrl");
  if (!named) return fail(named.error());
  // An absent or null serviceUrl means the server this process runs with.
  if (!named.value()) return s.service->active();
  auto url = normalize_service_url(*named.value());
  // A URL that cannot be normalized is reported under "serviceUrl".
  if (!url) return d.invalid("serviceUrl", url.error());
  return url.value();
}

}  // namespace

Result<Json> get_desktop_token(const Json&, CommandServices& s) {
  auto keeper = session(s);
  if (!keeper) return fail(keeper.error());
  // Reading is always for the active server. Unlike storing and clearing, it takes no argument
  // that names another server.
  auto token = keeper.value()->token(s.service->active());
  if (!token) return fail(token.error());
  // Having no token is not an error, and the page receives JSON null.
  if (!token.value()) return Json(nullptr);
  return Json(*token.value());
}

Result<Json> store_desktop_token(const Json& args, CommandServices& s) {
  auto keeper = session(s);
  if (!keeper) return fail(keeper.error());
  ArgDecoder d("store_desktop_token", args);
  auto token = d.string("token");
  if (!token) return fail(token.error());
  // The token is validated before the server is resolved, so a bad token is reported even when
  // serviceUrl is also invalid.
  if (auto valid = check_desktop_token(token.value()); !valid) return d.invalid("token", valid.error());
  auto server = server_of(d, s);
  if (!server) return fail(server.error());
  auto kept = keeper.value()->keep(server.value(), token.value());
  if (!kept) return fail("The sign-in is kept until Tessel Docs quits: " + kept.error());
  return Json(nullptr);
}

Result<Json> clear_desktop_token(const Json& args, CommandServices& s) {
  auto keeper = session(s);
  if (!keeper) return fail(keeper.error());
  ArgDecoder d("clear_desktop_token", args);
  auto server = server_of(d, s);
  if (!server) return fail(server.error());
  auto gone = keeper.value()->forget(server.value());
  if (!gone) return fail("The sign-in is forgotten until Tessel Docs quits: " + gone.error());
  return Json(nullptr);
}

}  // namespace tessel
