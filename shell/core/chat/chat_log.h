#pragma once
// Diagnostics log of the agent bridge: every step as "[HH:MM:SS.mmm] [chat] ..." on
// standard error and appended to ~/.tessel-chat.log (mode 0600; at 10 MiB it moves to
// ~/.tessel-chat.log.1, replacing the older one). Nothing reads it back, so its
// failures never reach the chat.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// Time of day in UTC as HH:MM:SS.mmm, from the system clock.
std::string timestamp();
// The same for a given instant in milliseconds since the UNIX epoch (negative
// instants are clamped to the epoch).
std::string timestamp_at(std::int64_t epoch_ms);

// $HOME/.tessel-chat.log; when HOME is unset, not UTF-8 or not a private folder of this
// user (a folder others may write to, such as /tmp, lets them plant links or read
// along), the same name in $XDG_RUNTIME_DIR under the same rule; otherwise no file.
// Worked out anew for every line so a changed HOME takes effect at once.
std::optional<std::filesystem::path> get_log_file_path();

// The size at which the log file is moved aside to "<name>.1".
inline constexpr std::int64_t kChatLogRotateBytes = std::int64_t{10} << 20;

// Writes "[<timestamp>] [chat] <message>".
void chat_log(std::string_view message);
// The same for a message given in pieces, written without joining them first (a
// request line of many megabytes is logged in full).
void chat_log_parts(std::initializer_list<std::string_view> message);
// Writes "[<timestamp>] [<tag>] <text>" (the stderr copier uses the tag "chat-sidecar").
void chat_log_tagged(std::string_view tag, std::string_view text);

// Where composed lines go. The default writes to standard error and appends to the
// log file; tests and the fuzzer swap in their own.
class ChatLogSink {
 public:
  virtual ~ChatLogSink() = default;
  virtual void write_line(std::string_view line) = 0;
  // One line given in pieces; the default joins them and calls write_line.
  virtual void write_parts(std::initializer_list<std::string_view> parts);
};

// The default sink (standard error + log file).
ChatLogSink& default_chat_log_sink();
// Installs `sink` (nullptr restores the default) and returns the previous one. The
// caller keeps `sink` alive until it is replaced.
ChatLogSink* set_chat_log_sink(ChatLogSink* sink);

}  // namespace tessel
