#include "core/chat/chat_log.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/chat/utf8.h"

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

class StderrAndFileSink final : public ChatLogSink {
 public:
  void write_line(std::string_view line) override {
    char lf = '\n';
    // One writev per destination: a line and its line feed land together, so lines
    // of concurrent threads never interleave mid-line on stderr or in the file.
    iovec iov[2] = {{const_cast<char*>(line.data()), line.size()}, {&lf, 1}};
    write_fully(STDERR_FILENO, iov, 2);
    std::string path = get_log_file_path().string();
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    iovec fiov[2] = {{const_cast<char*>(line.data()), line.size()}, {&lf, 1}};
    write_fully(fd, fiov, 2);
    ::close(fd);
  }
};

StderrAndFileSink g_default_sink;
std::atomic<ChatLogSink*> g_sink{&g_default_sink};

void two_digits(std::string& out, std::int64_t v, int width) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
  out += buf;
}

}  // namespace

std::string timestamp_at(std::int64_t epoch_ms) {
  if (epoch_ms < 0) epoch_ms = 0;
  std::int64_t secs = epoch_ms / 1000;
  std::int64_t millis = epoch_ms % 1000;
  std::int64_t day = secs % 86400;
  std::string out;
  out.reserve(12);
  two_digits(out, day / 3600, 2);
  out += ':';
  two_digits(out, (day % 3600) / 60, 2);
  out += ':';
  two_digits(out, day % 60, 2);
  out += '.';
  two_digits(out, millis, 3);
  return out;
}

std::string timestamp() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return timestamp_at(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::filesystem::path get_log_file_path() {
  const char* home = std::getenv("HOME");
  std::filesystem::path dir = "/tmp";
  if (home && is_utf8_text(home)) dir = home;
  return dir / ".tessel-chat.log";
}

ChatLogSink& default_chat_log_sink() { return g_default_sink; }

ChatLogSink* set_chat_log_sink(ChatLogSink* sink) {
  return g_sink.exchange(sink ? sink : &g_default_sink);
}

void chat_log_tagged(std::string_view tag, std::string_view text) {
  std::string line;
  line.reserve(text.size() + tag.size() + 20);
  line += '[';
  line += timestamp();
  line += "] [";
  line += tag;
  line += "] ";
  line += text;
  g_sink.load()->write_line(line);
}

void chat_log(std::string_view message) { chat_log_tagged("chat", message); }

}  // namespace tessel
