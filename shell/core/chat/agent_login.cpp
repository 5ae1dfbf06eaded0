#include "core/chat/agent_login.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/chat/chat_log.h"

namespace tessel {

AgentLogin::~AgentLogin() {
  cancel();
  if (watcher_.joinable()) watcher_.join();
}

std::string login_outcome_text(bool ok, bool cancelled, bool timed_out, const std::string& err) {
  if (ok) return "Signed in with your Claude account.";
  if (cancelled) return "Sign-in was cancelled.";
  if (timed_out)
    return "Sign-in took too long and was stopped. Start it again when you are ready to finish it in the browser.";
  // The program's own reason, without its prefix and trailing blank lines.
  std::string reason = err;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  if (reason.rfind("Login failed: ", 0) == 0) reason = reason.substr(14);
  if (reason.size() > 500) reason = reason.substr(0, 500) + "…";
  return reason.empty() ? "Sign-in failed." : "Sign-in failed: " + reason;
}

Result<void> AgentLogin::start(EventEmitter& events, const LoginCommand& command) {
  std::lock_guard lock(mu_);
  if (running_) return fail("A sign-in is already running. Finish it in the browser, or cancel it.");
  if (watcher_.joinable()) watcher_.join();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  stop_read_ = Fd(fds[0]);
  stop_write_ = Fd(fds[1]);
  auto spawned = spawn_with_pipes(command.executable, command.arguments, command.env);
  if (!spawned) return fail("Could not start the sign-in: " + spawned.error());
  chat_log("Agent sign-in started (PID: " + std::to_string(spawned->child.pid()) + ")");
  spawned->stdin_pipe.reset();
  running_ = true;
  watcher_ = std::thread(
      [this, &events, child = spawned->child, out = std::move(spawned->stdout_pipe),
       err = std::move(spawned->stderr_pipe)]() mutable { watch(events, child, std::move(out), std::move(err)); });
  return {};
}

void AgentLogin::cancel() {
  std::lock_guard lock(mu_);
  if (running_) stop_write_.reset();
}

void AgentLogin::watch(EventEmitter& events, ChildProcess child, Fd out, Fd err) {
  std::string err_text;
  bool cancelled = false, timed_out = false;
  auto deadline = std::chrono::steady_clock::now() + timeout_;
  int stop_fd;
  {
    std::lock_guard lock(mu_);
    stop_fd = stop_read_.get();
  }
  char buf[4096];
  while (out || err) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p[3] = {{out ? out.get() : -1, POLLIN, 0}, {err ? err.get() : -1, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int r = ::poll(p, 3, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if (p[2].revents) {
      cancelled = true;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (!p[i].revents) continue;
      Fd& fd = i == 0 ? out : err;
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n <= 0) {
        fd.reset();
        continue;
      }
      // Standard output carries only the two addresses (which hold a one-time state): kept out of the log.
      if (i == 1 && err_text.size() < 8192) err_text.append(buf, static_cast<std::size_t>(n));
    }
  }
  if (cancelled || timed_out) ::kill(child.pid(), SIGTERM);
  int status = 0;
  while (::waitpid(child.pid(), &status, 0) < 0 && errno == EINTR) {
  }
  bool ok = !cancelled && !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::string message = login_outcome_text(ok, cancelled, timed_out, err_text);
  chat_log("Agent sign-in ended: " + message);
  {
    std::lock_guard lock(mu_);
    running_ = false;
    stop_read_.reset();
    stop_write_.reset();
  }
  Json payload = Json::object();
  payload["ok"] = ok;
  payload["message"] = message;
  events.emit_all("agent-login-finished", payload);
}

}  // namespace tessel
