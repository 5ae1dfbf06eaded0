#include "core/chat/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/util/utf8.h"

extern char** environ;

namespace tessel {

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) {
    reset();
    fd_ = o.release();
  }
  return *this;
}

int Fd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

std::string status_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* name = sigabbrev_np(sig);
    std::string out = "signal: " + std::to_string(sig);
    if (name) out += std::string(" (SIG") + name + ")";
    return out;
  }
  return "unknown status " + std::to_string(status);
}

struct Pipe {
  Fd read, write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  // A 64 KiB pipe makes a multi-megabyte request line (attachments) a long
  // ping-pong between writer and reader; 1 MiB is the unprivileged ceiling. Best
  // effort: the default size still works.
  (void)::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

}  // namespace

Result<std::optional<std::string>> ChildProcess::try_wait() {
  if (status_) return status_;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return fail(std::strerror(errno));
  if (r == 0) return std::optional<std::string>{};
  status_ = status_text(status);
  return status_;
}

Result<SpawnedChild> spawn_with_pipes(const std::string& executable, const std::string& argument,
                                      const std::string& env_name, const std::string& env_value) {
  return spawn_with_pipes(executable, std::vector<std::string>{argument}, std::vector<EnvVar>{{env_name, env_value}});
}

Result<SpawnedChild> spawn_with_pipes(const std::string& executable, const std::vector<std::string>& arguments,
                                      const std::vector<EnvVar>& env) {
  auto in = make_pipe();
  if (!in) return fail(in.error());
  auto out = make_pipe();
  if (!out) return fail(out.error());
  auto err = make_pipe();
  if (!err) return fail(err.error());

  std::vector<std::string> assignments;
  for (const auto& v : env) assignments.push_back(v.name + "=" + v.value);
  auto overridden = [&](const char* entry) {
    for (const auto& v : env)
      if (std::strncmp(entry, v.name.c_str(), v.name.size()) == 0 && entry[v.name.size()] == '=') return true;
    return false;
  };
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e)
    if (!overridden(*e)) envp.push_back(*e);
  for (auto& a : assignments) envp.push_back(a.data());
  envp.push_back(nullptr);

  std::string exe = executable;
  std::vector<std::string> args = arguments;
  std::vector<char*> argv{exe.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in->read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
  // The shell ignores SIGPIPE; an ignored disposition survives exec, so give the
  // child the default back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(std::strerror(rc));

  SpawnedChild c;
  c.child = ChildProcess(pid);
  c.stdin_pipe = std::move(in->write);
  c.stdout_pipe = std::move(out->read);
  c.stderr_pipe = std::move(err->read);
  return c;
}

Result<void> write_all(int fd, std::string_view a, std::string_view b) {
  iovec iov[2] = {{const_cast<char*>(a.data()), a.size()}, {const_cast<char*>(b.data()), b.size()}};
  iovec* p = iov;
  int count = 2;
  while (count > 0) {
    if (p->iov_len == 0) {
      ++p;
      --count;
      continue;
    }
    ssize_t n = ::writev(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    auto left = static_cast<size_t>(n);
    while (count > 0 && left >= p->iov_len) {
      left -= p->iov_len;
      ++p;
      --count;
    }
    if (count > 0) {
      p->iov_base = static_cast<char*>(p->iov_base) + left;
      p->iov_len -= left;
    }
  }
  return {};
}

ReadOutcome read_lines(int fd, int stop_fd, const std::function<void(std::string_view)>& on_line,
                       const std::function<void(const std::string&)>& on_bad_text, const LineLimit& limit) {
  std::string buf;
  size_t scanned = 0;  // bytes of buf already searched for a line feed
  std::vector<char> chunk(64 * 1024);
  bool draining = false;
  bool skipping = false;  // inside a line that is being dropped for its length
  auto drop = [&] {
    if (limit.on_dropped) limit.on_dropped();
  };
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int pr = ::poll(fds, stop_fd >= 0 ? 2 : 1, -1);
    if (pr < 0) {
      if (errno == EINTR) continue;
      return {ReadEnd::Error, std::strerror(errno)};
    }
    if (stop_fd >= 0 && fds[1].revents) return {ReadEnd::Stopped, {}};
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return {ReadEnd::Error, std::strerror(errno)};
    }
    bool eof = n == 0;
    if (draining) {
      if (eof) return {ReadEnd::Eof, {}};
      continue;
    }
    buf.append(chunk.data(), static_cast<size_t>(n));
    size_t start = 0;
    while (!draining) {
      size_t lf = buf.find('\n', std::max(start, scanned));
      if (skipping) {
        start = lf == std::string::npos ? buf.size() : lf + 1;
        if (lf == std::string::npos) break;
        skipping = false;
        continue;
      }
      size_t stop = lf;
      if (lf == std::string::npos) {
        if (buf.size() - start > limit.max_bytes) {
          drop();
          skipping = true;
          start = buf.size();
          break;
        }
        if (!eof || start == buf.size()) break;
        stop = buf.size();
      }
      std::string_view line(buf.data() + start, stop - start);
      start = lf == std::string::npos ? buf.size() : lf + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.size() > limit.max_bytes) {
        drop();
        continue;
      }
      if (!is_valid_utf8(line)) {
        draining = true;
        on_bad_text("stream did not contain valid UTF-8");
        break;
      }
      on_line(line);
    }
    if (draining) {
      std::string().swap(buf);
    } else {
      buf.erase(0, start);
      scanned = buf.size();
      // A dropped line may have left a large buffer behind.
      if (buf.capacity() > 2 * chunk.size() && buf.size() < chunk.size()) buf.shrink_to_fit();
    }
    if (eof) return {ReadEnd::Eof, {}};
  }
}

}  // namespace tessel
