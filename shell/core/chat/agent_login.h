#pragma once
// The bundled program's own sign-in ("auth login"), driven from the shell. Observed
// with pipes (2.1.112): it prints "Opening browser to sign in…" and a manual address,
// opens the browser itself through $BROWSER with an address whose callback goes to its
// own listener on localhost, and ends with "Login successful." (status 0) or "Login
// failed: ..." on standard error (status 1). It asks for no code on standard input: the
// manual address's code page is for its interactive mode only. So the browser is our
// launcher (BROWSER), and the outcome is the exit status.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/chat/child_process.h"
#include "core/util/events.h"
#include "core/util/result.h"

namespace tessel {

struct LoginCommand {
  std::string executable;              // the Node.js of the resources, or the program itself
  std::vector<std::string> arguments;  // ends with "auth", "login", "--claudeai" | "--console"
  std::vector<EnvVar> env;             // BROWSER and the quiet settings
};

class AgentLogin {
 public:
  explicit AgentLogin(std::chrono::milliseconds timeout = std::chrono::minutes(5)) : timeout_(timeout) {}
  ~AgentLogin();
  AgentLogin(const AgentLogin&) = delete;
  AgentLogin& operator=(const AgentLogin&) = delete;

  // Starts the sign-in; "agent-login-finished" {ok, message} is emitted when it ends
  // (success, failure, cancel or time-out). One at a time.
  Result<void> start(EventEmitter& events, const LoginCommand& command);
  // Ends a running sign-in; its end is reported as cancelled.
  void cancel();

 private:
  void watch(EventEmitter& events, ChildProcess child, Fd out, Fd err);

  std::chrono::milliseconds timeout_;
  std::mutex mu_;
  bool running_ = false;
  Fd stop_read_, stop_write_;
  std::thread watcher_;
};

// What the user reads when the sign-in ended with `status` ("exit status: N"), given
// what the program wrote on standard error.
std::string login_outcome_text(bool ok, bool cancelled, bool timed_out, const std::string& stderr_text);

}  // namespace tessel
