#pragma once
// The commands of the agent's connection: its status, a key checked and kept in the
// keyring, forgetting it, and the base address.
#include "core/bridge/commands.h"

namespace tessel {

Result<Json> get_agent_connection(const Json& args, CommandServices& s);
Result<Json> connect_agent_key(const Json& args, CommandServices& s);
Result<Json> forget_agent_key(const Json& args, CommandServices& s);
Result<Json> set_agent_base_url(const Json& args, CommandServices& s);
// The bundled program's "auth login", its browser through the launcher; the end is the
// event "agent-login-finished".
Result<Json> start_agent_login(const Json& args, CommandServices& s);
Result<Json> cancel_agent_login(const Json& args, CommandServices& s);
// Starts the next new conversation's agent ahead of the first message.
Result<Json> prepare_chat_session(const Json& args, CommandServices& s);

// The sidecar's status (snake_case) and where the shell keeps things, as one
// camelCase object for the page.
Json connection_for_page(const Json& sidecar_status, const Json& storage);

}  // namespace tessel
