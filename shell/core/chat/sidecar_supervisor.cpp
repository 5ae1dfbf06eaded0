// The supervisor half of ChatManager: starting the sidecar process, writing request
// lines to it and the two threads that read what it prints.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/chat/chat_log.h"
#include "core/chat/chat_log_content.h"
#include "core/chat/chat_manager.h"
#include "core/chat/protocol.h"
#include "core/chat/sidecar_resources.h"

namespace tessel {

namespace {

const std::string kBanner(60, '=');

void log_error(const std::string& text) { chat_log("ERROR: " + text); }

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

void stdout_reader(int fd, int stop_fd, AppHandle app, std::shared_ptr<RequestTables> tables, std::uint64_t generation,
                   std::size_t max_line_bytes) {
  chat_log("Sidecar stdout reader thread started");
  LineLimit limit{
      max_line_bytes, [max_line_bytes] {
        chat_log("Dropped a line from the sidecar longer than " + std::to_string(max_line_bytes) + " bytes");
      }};
  auto end = read_lines(
      fd, stop_fd,
      [&](std::string_view line) {
        if (line.empty()) return;
        chat_log("Stdout received line (length " + std::to_string(line.size()) + ")");
        handle_sidecar_message(line, app, *tables);
      },
      [](const std::string& err) { chat_log("Error reading from sidecar stdout: " + err); }, limit);
  if (end.end == ReadEnd::Error) chat_log("Error reading from sidecar stdout: " + end.error);
  // Nothing more can come from this process: a session start waiting on it fails now
  // rather than at its time-out, and every session whose turn ran in it is told,
  // since no done chunk will come. A stop of the manager is not a death.
  end_generation(*tables, generation, kSidecarEnded);
  if (end.end != ReadEnd::Stopped) report_sidecar_died(app, *tables, generation);
  chat_log("Sidecar stdout reader thread exiting");
  ::close(fd);
}

void stderr_reader(int fd, int stop_fd) {
  chat_log("Sidecar stderr reader thread started");
  std::size_t count = 0;
  auto end = read_lines(
      fd, stop_fd,
      [&](std::string_view line) {
        ++count;
        chat_log_tagged("chat-sidecar", line);
      },
      [](const std::string& err) { chat_log("Error reading stderr: " + err); });
  if (end.end == ReadEnd::Error) chat_log("Error reading stderr: " + end.error);
  chat_log("Sidecar stderr reader thread exiting (read " + std::to_string(count) + " lines)");
  ::close(fd);
}

}  // namespace

ChatManager::ChatManager(ChatManagerOptions options) : options_(options), tables_(std::make_shared<RequestTables>()) {
  // A write to a sidecar that has died must come back as EPIPE, not kill the shell.
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  ::sigaction(SIGPIPE, &ign, nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    stop_read_ = Fd(fds[0]);
    stop_write_ = Fd(fds[1]);
  }
}

ChatManager::~ChatManager() {
  stop_write_.reset();
  std::lock_guard lock(sidecar_mu_);
  if (sidecar_) retired_.push_back(std::move(*sidecar_));
  for (auto& p : retired_) {
    {
      std::lock_guard in(p.stdin_slot->mu);
      p.stdin_slot->pipe.reset();
    }
    if (p.stdout_reader.joinable()) p.stdout_reader.join();
    if (p.stderr_reader.joinable()) p.stderr_reader.join();
  }
  // Give each sidecar a moment to act on its closed input so it does not linger as
  // a zombie of a process that goes on living (tests); none is signalled.
  for (int i = 0; i < 100; ++i) {
    bool all_done = true;
    for (auto& p : retired_) {
      auto st = p.child.try_wait();
      if (st && !st.value()) all_done = false;
    }
    if (all_done) break;
    ::usleep(10 * 1000);
  }
}

void ChatManager::start_readers(SidecarProcess& proc, Fd out, Fd err, const AppHandle& app) {
  int stop_fd = stop_read_.get();
  proc.stdout_reader =
      std::thread(stdout_reader, out.release(), stop_fd, app, tables_, proc.generation, options_.max_line_bytes);
  if (err) {
    chat_log("Stderr stream captured, starting reader thread");
    proc.stderr_reader = std::thread(stderr_reader, err.release(), stop_fd);
  } else {
    chat_log("WARNING: No stderr stream captured!");
  }
}

Result<void> ChatManager::ensure_sidecar_running(const AppHandle& app) {
  std::lock_guard lock(sidecar_mu_);
  app_.emplace(app);
  return ensure_running_locked(app);
}

Result<void> ChatManager::ensure_running_locked(const AppHandle& app) {
  if (sidecar_) {
    auto st = sidecar_->child.try_wait();
    if (!st) {
      chat_log("WARNING: Could not check sidecar process status: " + st.error());
      return {};
    }
    if (!st.value()) return {};
    chat_log("Sidecar process has exited (status: " + *st.value() + "), will respawn");
  }
  chat_log(kBanner);
  chat_log("SPAWNING SIDECAR PROCESS");
  chat_log(kBanner);

  auto sidecar_path = get_sidecar_path(app);
  if (!sidecar_path) return fail(sidecar_path.error());
  chat_log("Sidecar path resolved: " + sidecar_path.value());
  if (!exists(sidecar_path.value())) {
    std::string e = "Sidecar bundle not found at: " + sidecar_path.value();
    log_error(e);
    return fail(e);
  }
  auto node_path = get_node_path(app);
  if (!node_path) return fail(node_path.error());
  chat_log("Node.js path resolved: " + node_path.value());
  if (!exists(node_path.value())) {
    std::string e = "Node.js binary not found at: " + node_path.value();
    log_error(e);
    return fail(e);
  }
  auto cli_path = get_claude_cli_path(app);
  if (!cli_path) return fail(cli_path.error());
  chat_log("Claude CLI path resolved: " + cli_path.value());
  if (!exists(cli_path.value())) {
    std::string e = "Claude CLI not found at: " + cli_path.value();
    log_error(e);
    return fail(e);
  }

  chat_log("Spawning sidecar process...");
  chat_log("  Command: " + node_path.value() + " " + sidecar_path.value());
  chat_log("  Env: CLAUDE_CLI_PATH=" + cli_path.value());
  std::vector<EnvVar> env{{"CLAUDE_CLI_PATH", cli_path.value()}};
  // The agent's connection (a stored key among it): only the names reach the log.
  if (agent_env_)
    for (auto& v : agent_env_()) {
      chat_log("  Env: " + v.name + " is set");
      env.push_back(std::move(v));
    }
  auto spawned = spawn_with_pipes(node_path.value(), {sidecar_path.value()}, env);
  if (!spawned) {
    std::string e = "Failed to spawn sidecar: " + spawned.error();
    log_error(e);
    return fail(e);
  }
  SpawnedChild& c = spawned.value();
  chat_log("Sidecar process spawned (PID: " + std::to_string(c.child.pid()) + ")");
  if (!c.stdin_pipe) return fail("Failed to open sidecar stdin");
  if (!c.stdout_pipe) return fail("Failed to open sidecar stdout");

  auto slot = std::make_shared<SidecarStdin>();
  slot->pipe = std::move(c.stdin_pipe);

  ::usleep(100 * 1000);
  auto st = c.child.try_wait();
  if (!st) {
    chat_log("WARNING: Could not check process status: " + st.error());
  } else if (st.value()) {
    std::string e = "Sidecar process exited immediately with status: " + *st.value();
    log_error(e);
    return fail(e);
  } else {
    chat_log("Sidecar process still running after startup");
  }

  SidecarProcess proc;
  proc.child = c.child;
  proc.generation = ++generations_;
  proc.stdin_slot = std::move(slot);
  start_readers(proc, std::move(c.stdout_pipe), std::move(c.stderr_pipe), app);
  if (sidecar_) {
    // The old input pipe closes now; its readers end once the dead child's pipes
    // drain, and are joined when the manager goes.
    {
      std::lock_guard in(sidecar_->stdin_slot->mu);
      sidecar_->stdin_slot->pipe.reset();
    }
    retired_.push_back(std::move(*sidecar_));
  }
  sidecar_ = std::move(proc);
  chat_log("Sidecar process ready");
  return {};
}

Result<void> ChatManager::send_to_sidecar(const Json& request) {
  auto written = write_line(request);
  if (!written) return fail(written.error());
  return {};
}

Result<std::uint64_t> ChatManager::write_line(const Json& request, const std::string* session_id) {
  std::lock_guard lock(sidecar_mu_);
  if (!sidecar_) return fail("Sidecar not running");
  for (int attempt = 0;; ++attempt) {
    // The sidecar may have died since the last write: a new one takes the line.
    if (app_) {
      auto running = ensure_running_locked(*app_);
      if (!running) return fail(running.error());
    }
    if (session_id) {
      std::lock_guard sessions(sessions_mu_);
      auto it = sessions_.find(*session_id);
      if (it == sessions_.end() || it->second.sidecar_generation != sidecar_->generation)
        return fail("Session " + *session_id + " not found");
    }
    auto written = write_locked(request);
    if (written || !app_ || attempt > 0) return written;
    // It died between the check and the write: once it is known to have ended, start
    // another and try once more.
    auto st = sidecar_->child.try_wait();
    for (int i = 0; i < 50 && st && !st.value(); ++i) {
      ::usleep(10 * 1000);
      st = sidecar_->child.try_wait();
    }
    if (!st || !st.value()) return written;
  }
}

Result<std::uint64_t> ChatManager::write_locked(const Json& request) {
  std::lock_guard in(sidecar_->stdin_slot->mu);
  if (!sidecar_->stdin_slot->pipe) return fail("Sidecar stdin not available");
  auto json = serialize_request(request);
  if (!json) return fail("Failed to serialize message: " + json.error());
  chat_log("Sending to sidecar: (" + std::to_string(json.value().size()) + " bytes) " + loggable_message(request));
  // The pipe is written unbuffered, so the line is flushed once written.
  auto w = write_all(sidecar_->stdin_slot->pipe.get(), json.value(), "\n");
  if (!w) return fail("Failed to write to sidecar: " + w.error());
  return sidecar_->generation;
}

std::optional<int> ChatManager::sidecar_pid() {
  std::lock_guard lock(sidecar_mu_);
  if (!sidecar_) return std::nullopt;
  return sidecar_->child.pid();
}

}  // namespace tessel
