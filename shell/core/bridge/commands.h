#pragma once
// The program commands the interface can call by name, and their dispatch.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/chat/agent_connection.h"
#include "core/chat/agent_login.h"
#include "core/chat/chat_manager.h"
#include "core/oauth/desktop_session.h"
#include "core/oauth/oauth_state.h"
#include "core/platform/launcher.h"
#include "core/platform/service_address.h"
#include "core/util/app_handle.h"
#include "core/util/result.h"
#include "core/util/worker_pool.h"

namespace tessel {

// Long-lived state and services a command may declare; never from the interface.
struct CommandServices {
  AppHandle& app;
  OAuthState& oauth;
  ChatManager& chat;
  Launcher& launcher;
  // The agent's connection (stored key, base address); absent where no keyring was set up.
  AgentConnection* agent = nullptr;
  // The bundled program's own sign-in.
  AgentLogin* login = nullptr;
  // The cloud server's address (run time setting, build default); absent in tests that need none.
  ServiceAddress* service = nullptr;
  // The desktop sign-in token of each server, in the keyring; absent in tests that need none.
  DesktopSession* session = nullptr;
};

enum class RunsOn {
  UiThread,  // short and lock-free: runs before dispatch() returns
  Ordered,   // one at a time in arrival order, on the dispatcher's own worker thread
  Async,     // concurrently on the worker pool
};

struct CommandSpec {
  std::string_view name;
  RunsOn runs_on;
  Result<Json> (*run)(const Json& args, CommandServices& services);
};

std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);  // exact, case-sensitive

using CommandReply = std::function<void(Result<Json>)>;

class CommandDispatcher {
 public:
  CommandDispatcher(CommandServices services, unsigned worker_threads = 4);

  // Called on the UI thread. UI-thread commands reply before this returns; the others
  // reply later from a worker thread (the platform marshals it back).
  void dispatch(const std::string& name, const Json& args, CommandReply reply);

 private:
  CommandServices services_;
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<WorkerPool> ordered_;
};

}  // namespace tessel
