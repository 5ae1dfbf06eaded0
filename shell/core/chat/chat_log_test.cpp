/*
 * Checks the chat log's output: the UTC time of day in each stamp, the choice of log file from
 * HOME and XDG_RUNTIME_DIR, appending with mode 0600, refusing to write through links or into a
 * FIFO, moving a full file aside, and reaching standard error when no file can be opened. EnvGuard
 * and TempDir give each test its own environment and folders and undo them afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "core/chat/chat_log.h"

namespace tessel {
namespace {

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
  // The fourth case is 1765584000000 = 20435 × 86400000, a whole number of days, plus three more
  // days and 45296789 ms = 12 h 34 min 56 s 789 ms; only the time of day remains.
  for (auto& c : cases) EXPECT_EQ(timestamp_at(c.ms), c.want) << c.ms;
  // The live clock can only be checked by its shape.
  EXPECT_TRUE(std::regex_match(timestamp(), std::regex(R"(\d\d:\d\d:\d\d\.\d{3})")));
}

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    // The old value is copied at once, since a later setenv may change what getenv's pointer
    // shows.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept: the name must outlive the guard, as the string literals here do.
  const char* name_;
  std::optional<std::string> old_;
};

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/tessel-log-test-XXXXXX";
    // mkdtemp creates the folder with mode 0700, so it counts as a private folder of this user.
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ChatLogFile, LivesInAPrivateHomeOrRuntimeFolderAndNeverInASharedOne) {
  TempDir home, runtime, shared;
  // Mode 1777, as on /tmp: writable by everyone, so it must be refused as a log folder.
  std::filesystem::permissions(shared.path, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  struct Case {
    const char* home;
    const char* runtime;
    std::optional<std::filesystem::path> want;
  } cases[] = {
      {home.path.c_str(), runtime.path.c_str(), home.path / ".tessel-chat.log"},
      {nullptr, runtime.path.c_str(), runtime.path / ".tessel-chat.log"},
      {"/home/\xff\xfe", runtime.path.c_str(), runtime.path / ".tessel-chat.log"},
      {shared.path.c_str(), runtime.path.c_str(), runtime.path / ".tessel-chat.log"},
      {"/tmp", nullptr, std::nullopt},
      {"relative/home", nullptr, std::nullopt},
      {nullptr, nullptr, std::nullopt},
      {"/nonexistent/tessel-home", shared.path.c_str(), std::nullopt},
  };
  for (const auto& c : cases) {
    // Both guards end with each case, so HOME and XDG_RUNTIME_DIR are restored before the next
    // one.
    EnvGuard h("HOME", c.home), r("XDG_RUNTIME_DIR", c.runtime);
    EXPECT_EQ(get_log_file_path(), c.want) << (c.home ? c.home : "(no HOME)");
  }
}

TEST(ChatLogFile, AppendsBehindEarlierRunsPrivatelyAndAlwaysReachesStderr) {
  TempDir home;
  EnvGuard h("HOME", home.path.c_str());
  auto file = home.path / ".tessel-chat.log";
  std::ofstream(file) << "line of an earlier run\n";
  // Readable by others at first; the next line must narrow the mode to 0600 and keep the earlier
  // contents in front.
  std::filesystem::permissions(file, std::filesystem::perms(0644));

  ::testing::internal::CaptureStderr();
  chat_log("first");
  chat_log_tagged("chat-sidecar", "raw sidecar text");
  std::string err = ::testing::internal::GetCapturedStderr();

  std::regex want(R"(line of an earlier run\n\[\d\d:\d\d:\d\d\.\d{3}\] \[chat\] first\n)"
                  R"(\[\d\d:\d\d:\d\d\.\d{3}\] \[chat-sidecar\] raw sidecar text\n)");
  EXPECT_TRUE(std::regex_match(slurp(file), want)) << slurp(file);
  EXPECT_NE(err.find("] [chat] first\n"), std::string::npos);
  // Request lines carry the user's documents: only the user may read them.
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));

  // A file created afresh gets 0600 as well.
  std::filesystem::remove(file);
  chat_log("fresh");
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0600));
}

TEST(ChatLogFile, ALinkOrOtherNonFileAtTheLogNameIsNotWrittenThrough) {
  TempDir home, elsewhere;
  EnvGuard h("HOME", home.path.c_str());
  auto file = home.path / ".tessel-chat.log";
  auto target = elsewhere.path / "bashrc";
  std::ofstream(target) << "precious\n";

  // Neither a symbolic nor a hard link may carry a line into the target outside the log folder.
  std::filesystem::create_symlink(target, file);
  chat_log("through a symbolic link");
  std::filesystem::remove(file);
  std::filesystem::create_hard_link(target, file);
  chat_log("through a hard link");
  EXPECT_EQ(slurp(target), "precious\n");
  std::filesystem::remove(file);

  // Opening a FIFO for writing can wait for a reader, so the line must be given up and the FIFO
  // left where it is.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  chat_log("into a pipe nobody reads");  // must not block
  EXPECT_TRUE(std::filesystem::is_fifo(file));
}

TEST(ChatLogFile, AFullLogMovesAsideReplacingTheOlderOne) {
  TempDir home;
  EnvGuard h("HOME", home.path.c_str());
  auto file = home.path / ".tessel-chat.log";
  auto old = home.path / ".tessel-chat.log.1";
  std::ofstream(old) << "oldest\n";
  // One byte short of the limit, so the next line is still appended.
  std::string full(static_cast<size_t>(kChatLogRotateBytes - 1), 'x');
  std::ofstream(file) << full;

  ::testing::internal::CaptureStderr();
  chat_log("one");  // the file holds 10 MiB - 1 bytes: still appended to
  chat_log("two");  // now over the limit: moved aside first
  ::testing::internal::GetCapturedStderr();

  // Each line is 26 bytes: a 14-character stamp, a space, "[chat]", a space, "one" and a newline.
  // The old .1 is replaced by the full file plus "one"; skipping 15 bytes passes the stamp and its
  // space.
  EXPECT_EQ(std::filesystem::file_size(old), full.size() + 26u);
  EXPECT_EQ(slurp(old).substr(full.size() + 15), "[chat] one\n");
  auto now = slurp(file);
  EXPECT_EQ(now.size(), 26u) << now;
  EXPECT_NE(now.find("] [chat] two\n"), std::string::npos);
}

TEST(ChatLogFile, UnwritableLogFileCostsTheFileItsLinesOnly) {
  // Root writes through a read-only mode, so a missing home folder stands in for
  // every way the open can fail.
  EnvGuard h("HOME", "/nonexistent/tessel-home"), r("XDG_RUNTIME_DIR", nullptr);
  ::testing::internal::CaptureStderr();
  // The line still reaches standard error, and nothing is created under the missing home.
  chat_log("while unwritable");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("] [chat] while unwritable\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("/nonexistent/tessel-home/.tessel-chat.log"));
}

}  // namespace
}  // namespace tessel
