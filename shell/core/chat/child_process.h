#pragma once
// A child process started with all three standard streams on pipes, and the
// line-by-line reading of its output pipes.
#include <sys/types.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/result.h"

namespace tessel {

// Owns a file descriptor; closes it on destruction.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid() const { return pid_; }
  // Asks without waiting whether the child has ended: nullopt while it runs, else
  // its status as text ("exit status: 3", "signal: 9 (SIGKILL)"). Fails with the
  // system's error text when the question itself fails.
  Result<std::optional<std::string>> try_wait();

 private:
  pid_t pid_ = -1;
  std::optional<std::string> status_;
};

struct SpawnedChild {
  ChildProcess child;
  Fd stdin_pipe;   // write end
  Fd stdout_pipe;  // read end
  Fd stderr_pipe;  // read end
};

struct EnvVar {
  std::string name;
  std::string value;
};

// Starts `executable` with `arguments`, the caller's environment with `env` set over
// it, the caller's working directory and three new pipes. Fails with the system's
// error text.
Result<SpawnedChild> spawn_with_pipes(const std::string& executable, const std::vector<std::string>& arguments,
                                      const std::vector<EnvVar>& env);

// Starts `executable` with one argument, the caller's environment plus
// `env_name`=`env_value`, the caller's working directory and three new pipes.
// Fails with the system's error text.
Result<SpawnedChild> spawn_with_pipes(const std::string& executable, const std::string& argument,
                                      const std::string& env_name, const std::string& env_value);

// Writes all of `a` then all of `b`, retrying short writes and EINTR. Fails with the
// system's error text (a closed reader gives "Broken pipe" since SIGPIPE is ignored).
Result<void> write_all(int fd, std::string_view a, std::string_view b);

enum class ReadEnd { Eof, Stopped, Error };
struct ReadOutcome {
  ReadEnd end;
  std::string error;  // for ReadEnd::Error
};

// A line longer than this is dropped instead of being gathered: a child printing
// without line feeds must not grow the reader's memory without end.
inline constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;

struct LineLimit {
  std::size_t max_bytes = kMaxLineBytes;
  // Called once for every line dropped for its length.
  std::function<void()> on_dropped;
};

// Reads `fd` line by line (LF-terminated; a CR before the LF is dropped; a last line
// without LF still counts) and calls `on_line` with each, empty ones included. Returns
// at end of input, on a read error, or when `stop_fd` becomes readable or hung up.
// The first line that is not valid UTF-8 ends the delivery of lines: `on_bad_text`
// is called once and the rest of the input is drained unread, so that a child
// writing on never blocks on a full pipe. A line longer than `limit.max_bytes` is
// skipped up to its line feed; the lines after it are delivered as usual.
ReadOutcome read_lines(int fd, int stop_fd, const std::function<void(std::string_view)>& on_line,
                       const std::function<void(const std::string&)>& on_bad_text, const LineLimit& limit = {});

}  // namespace tessel
