#pragma once
// The desktop sign-in token between the page and the keyring. The page reads the
// token of the server this process runs with (never another's), and keeps, replaces
// or forgets the token of a server it names (by default that same one).
#include "core/bridge/commands.h"

namespace tessel {

// {} -> the token text, or null when this server has none.
Result<Json> get_desktop_token(const Json& args, CommandServices& s);
// {token: text, serviceUrl?: text} -> null.
Result<Json> store_desktop_token(const Json& args, CommandServices& s);
// {serviceUrl?: text} -> null.
Result<Json> clear_desktop_token(const Json& args, CommandServices& s);

}  // namespace tessel
