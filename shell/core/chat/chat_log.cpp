#include "core/chat/chat_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/util/utf8.h"

namespace tessel {

namespace {

// Writes every byte of the vector, retrying after EINTR and short writes. Errors are
// swallowed: the log must never disturb the chat.
void write_fully(int fd, iovec* iov, int count) {
  while (count > 0) {
    ssize_t n = ::writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    auto left = static_cast<size_t>(n);
    while (count > 0 && left >= iov->iov_len) {
      left -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + left;
      iov->iov_len -= left;
    }
  }
}

constexpr const char* kLogName = ".tessel-chat.log";

// Absolute, a folder owned by this user, and not writable by others.
bool private_folder(const char* dir) {
  if (!dir || dir[0] != '/' || !is_valid_utf8(dir)) return false;
  struct stat st {};
  if (::stat(dir, &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IWOTH) == 0;
}

std::optional<std::string> log_file_path_text() {
  for (const char* var : {"HOME", "XDG_RUNTIME_DIR"}) {
    const char* dir = std::getenv(var);
    if (!private_folder(dir)) continue;
    std::string path = dir;
    if (path.back() != '/') path += '/';
    return path + kLogName;
  }
  return std::nullopt;
}

// Opens the log for appending without following a link at its name, refusing anything
// but a plain file of this user, and moves a full one aside first. -1 when it cannot.
int open_log_file(const std::string& path, bool may_rotate = true) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    ::close(fd);
    return -1;
  }
  // A file left by an older version may be readable by others.
  if ((st.st_mode & 07777) != 0600) (void)::fchmod(fd, 0600);
  if (may_rotate && st.st_size >= kChatLogRotateBytes) {
    ::close(fd);
    if (::rename(path.c_str(), (path + ".1").c_str()) != 0) return -1;
    return open_log_file(path, false);
  }
  return fd;
}

// Rotation must not run twice for one full file when threads log at once.
std::mutex& file_mutex() {
  static std::mutex mu;
  return mu;
}

class StderrAndFileSink final : public ChatLogSink {
 public:
  void write_line(std::string_view line) override { write_parts({line}); }
  void write_parts(std::initializer_list<std::string_view> parts) override {
    if (parts.size() > 7) return ChatLogSink::write_parts(parts);
    // One writev per destination: a line and its line feed land together, so lines
    // of concurrent threads never interleave mid-line on stderr or in the file.
    iovec iov[8];
    int n = 0;
    for (auto p : parts)
      if (!p.empty() && n < 7) iov[n++] = {const_cast<char*>(p.data()), p.size()};
    char lf = '\n';
    iov[n++] = {&lf, 1};
    iovec copy[8];
    std::copy(iov, iov + n, copy);
    write_fully(STDERR_FILENO, copy, n);
    auto path = log_file_path_text();
    if (!path) return;
    std::lock_guard lock(file_mutex());
    int fd = open_log_file(*path);
    if (fd < 0) return;
    write_fully(fd, iov, n);
    ::close(fd);
  }
};

StderrAndFileSink g_default_sink;
std::atomic<ChatLogSink*> g_sink{&g_default_sink};

}  // namespace

std::string timestamp_at(std::int64_t epoch_ms) {
  if (epoch_ms < 0) epoch_ms = 0;
  std::int64_t secs = epoch_ms / 1000;
  auto millis = static_cast<int>(epoch_ms % 1000);
  auto day = static_cast<int>(secs % 86400);
  int h = day / 3600, m = (day % 3600) / 60, s = day % 60;
  char out[12] = {static_cast<char>('0' + h / 10),
                  static_cast<char>('0' + h % 10),
                  ':',
                  static_cast<char>('0' + m / 10),
                  static_cast<char>('0' + m % 10),
                  ':',
                  static_cast<char>('0' + s / 10),
                  static_cast<char>('0' + s % 10),
                  '.',
                  static_cast<char>('0' + millis / 100),
                  static_cast<char>('0' + millis / 10 % 10),
                  static_cast<char>('0' + millis % 10)};
  return std::string(out, sizeof out);
}

std::string timestamp() {
  timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return timestamp_at(static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

std::optional<std::filesystem::path> get_log_file_path() {
  auto text = log_file_path_text();
  if (!text) return std::nullopt;
  return std::filesystem::path(*text);
}

void ChatLogSink::write_parts(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (auto p : parts) line += p;
  write_line(line);
}

ChatLogSink& default_chat_log_sink() { return g_default_sink; }

ChatLogSink* set_chat_log_sink(ChatLogSink* sink) { return g_sink.exchange(sink ? sink : &g_default_sink); }

namespace {
void emit_line(std::string_view tag, std::initializer_list<std::string_view> message) {
  // "[" + 12-character stamp + "] [" + tag + "] ", then the message pieces.
  char head[64];
  std::string ts = timestamp();
  size_t n = 0;
  head[n++] = '[';
  std::memcpy(head + n, ts.data(), ts.size());
  n += ts.size();
  std::memcpy(head + n, "] [", 3);
  n += 3;
  size_t t = std::min(tag.size(), sizeof head - n - 2);
  std::memcpy(head + n, tag.data(), t);
  n += t;
  head[n++] = ']';
  head[n++] = ' ';
  std::string_view h(head, n);
  ChatLogSink* sink = g_sink.load();
  auto it = message.begin();
  switch (message.size()) {
    case 1:
      sink->write_parts({h, it[0]});
      break;
    case 2:
      sink->write_parts({h, it[0], it[1]});
      break;
    case 3:
      sink->write_parts({h, it[0], it[1], it[2]});
      break;
    default: {
      std::string joined;
      for (auto p : message) joined += p;
      sink->write_parts({h, joined});
    }
  }
}
}  // namespace

void chat_log_tagged(std::string_view tag, std::string_view text) { emit_line(tag, {text}); }

void chat_log(std::string_view message) { emit_line("chat", {message}); }

void chat_log_parts(std::initializer_list<std::string_view> message) { emit_line("chat", message); }

}  // namespace tessel
