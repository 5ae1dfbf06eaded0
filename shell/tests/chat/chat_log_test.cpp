/*
 * Checks the chat log's helpers: timestamp_at turns milliseconds since the epoch into a UTC time
 * of day, get_log_file_path picks the log file from HOME, and chat_log and chat_log_tagged append
 * timestamped, tagged lines to that file and also write them to stderr. HomeGuard swaps HOME for
 * one scope, so the file tests write into a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "core/chat/chat_log.h"

namespace tessel {
namespace {

// Only the time of day is kept. For example, 32703007 ms is 9 h 5 min 3 s 7 ms, shown as
// 09:05:03.007. Whole days are discarded, and negative values clamp to midnight.
TEST(ChatLogTimestamp, FormatsTimeOfDayInUtc) {
  struct Case {
    std::int64_t ms;
    const char* want;
  } cases[] = {
      {0, "00:00:00.000"},
      {86399999, "23:59:59.999"},
      {(9 * 3600 + 5 * 60 + 3) * 1000LL + 7, "09:05:03.007"},
      {1765584000000LL + 86400000LL * 3 + 45296789, "12:34:56.789"},  // days are dropped
      {-5, "00:00:00.000"},                                           // before the epoch: clamped
  };
  for (auto& c : cases) EXPECT_EQ(timestamp_at(c.ms), c.want) << c.ms;
  EXPECT_TRUE(std::regex_match(timestamp(), std::regex(R"(\d\d:\d\d:\d\d\.\d{3})")));
}

// Sets HOME for one test and puts the old value back.
class HomeGuard {
 public:
  // The old value is copied before HOME changes. A null value unsets HOME instead of setting it,
  // and the destructor restores or unsets it the same way.
  explicit HomeGuard(const char* value) {
    if (const char* old = std::getenv("HOME")) old_ = old;
    if (value) ::setenv("HOME", value, 1);
    else ::unsetenv("HOME");
  }
  ~HomeGuard() {
    if (old_) ::setenv("HOME", old_->c_str(), 1);
    else ::unsetenv("HOME");
  }

 private:
  std::optional<std::string> old_;
};

// With HOME set to a plain path, the log is .tessel-chat.log inside it. Without HOME, or with a
// HOME holding the bytes used in the third case, it falls back to /tmp.
TEST(ChatLogFile, PathFollowsHomeOrFallsBackToTmp) {
  {
    HomeGuard h("/some/home");
    EXPECT_EQ(get_log_file_path(), "/some/home/.tessel-chat.log");
  }
  {
    HomeGuard h(nullptr);
    EXPECT_EQ(get_log_file_path(), "/tmp/.tessel-chat.log");
  }
  {
    HomeGuard h("/home/\xff\xfe");
    EXPECT_EQ(get_log_file_path(), "/tmp/.tessel-chat.log");
  }
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The earlier run's line must survive at the start, so the file is appended to, not truncated.
// Each file line carries "[HH:MM:SS.mmm] [tag] ", where chat_log uses the chat tag and
// chat_log_tagged uses the tag it is given.
TEST(ChatLogFile, AppendsBehindEarlierRunsAndAlwaysReachesStderr) {
  char tmpl[] = "/tmp/tessel-log-test-XXXXXX";
  std::filesystem::path home = ::mkdtemp(tmpl);
  HomeGuard h(home.c_str());
  auto file = home / ".tessel-chat.log";
  std::ofstream(file) << "line of an earlier run\n";

  ::testing::internal::CaptureStderr();
  chat_log("first");
  chat_log_tagged("chat-sidecar", "raw sidecar text");
  std::string err = ::testing::internal::GetCapturedStderr();

  std::regex want(R"(line of an earlier run\n\[\d\d:\d\d:\d\d\.\d{3}\] \[chat\] first\n)"
                  R"(\[\d\d:\d\d:\d\d\.\d{3}\] \[chat-sidecar\] raw sidecar text\n)");
  EXPECT_TRUE(std::regex_match(slurp(file), want)) << slurp(file);
  EXPECT_NE(err.find("] [chat] first\n"), std::string::npos);

  std::filesystem::remove_all(home);
}

// When the file cannot be opened, stderr still gets the line, and no file is created under the
// missing folder.
TEST(ChatLogFile, UnwritableLogFileCostsTheFileItsLinesOnly) {
  // Root writes through a read-only mode, so a missing home folder stands in for
  // every way the open can fail.
  HomeGuard h("/nonexistent/tessel-home");
  ::testing::internal::CaptureStderr();
  chat_log("while unwritable");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("] [chat] while unwritable\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/tessel-home/.tessel-chat.log"));
}

}  // namespace
}  // namespace tessel
