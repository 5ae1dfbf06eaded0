// Start-up: menu, shell, the two long-lived state objects, the command dispatcher,
// then the window and the event loop.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "core/chat/agent_connection.h"
#include "core/chat/chat_manager.h"
#include "core/oauth/desktop_session.h"
#include "core/oauth/oauth_state.h"
#include "core/platform/launch_options.h"
#include "core/platform/resources.h"
#include "core/platform/service_address.h"
#include "core/platform/shell.h"
#include "core/platform/user_files.h"
#include "platform/shell_factory.h"

namespace {

std::filesystem::path executable_path(const char* argv0) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0) : p;
}

[[noreturn]] void fatal(const std::string& details) {
  std::cerr << "error while running Tessel Docs application: " << details << std::endl;
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<const char*> args(argv + 1, argv + argc);
  auto options = tessel::parse_launch_options(args, std::getenv("TESSEL_DEV_SERVER"));
  if (!options) fatal(options.error());

  // A dead child's pipe must surface as a write error, never kill the shell.
  std::signal(SIGPIPE, SIG_IGN);

  const char* env_resources = std::getenv("TESSEL_RESOURCES_DIR");
  auto resources = tessel::resolve_resources_dir(
      env_resources ? std::optional<std::string>(env_resources) : std::nullopt, executable_path(argv[0]));

  // The cloud server: the user's choice from settings.json, else the build's default.
  // Read once: the content policy and the page's start script are built from it.
  tessel::ShellConfig config;
  tessel::ServiceAddress service(tessel::app_config_dir() / "settings.json", config.service_url);
  if (!service.problem().empty()) std::cerr << service.problem() << std::endl;
  config.service_url = service.active();
  std::unique_ptr<tessel::Shell> shell =
      tessel::make_shell(config, std::move(options.value()), tessel::assets::embedded_table());
  tessel::OAuthState oauth;
  tessel::ChatManager chat;
  std::unique_ptr<tessel::Keyring> keyring = tessel::make_keyring();
  tessel::AgentConnection agent(*keyring, tessel::app_config_dir());
  chat.set_agent_environment([&agent] { return agent.agent_env(); });
  tessel::AgentLogin login;
  tessel::DesktopSession session(*keyring);
  tessel::AppHandle app{*shell, resources};
  shell->install_commands(
      tessel::CommandServices{app, oauth, chat, shell->launcher(), &agent, &login, &service, &session});

  auto status = shell->run(argc, argv);
  if (!status) fatal(status.error());
  // The process ends when the application quits. Worker threads may still be inside
  // a command that uses the state objects (a chat session start waits up to 60 s for
  // the sidecar), so they are not torn down under them; the sidecar sees its input
  // close with this process and exits by itself.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status.value());
}
