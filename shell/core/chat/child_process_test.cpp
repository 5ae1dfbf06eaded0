#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "core/chat/child_process.h"

namespace tessel {
namespace {

struct Collected {
  std::vector<std::string> lines;
  std::vector<std::string> bad;
  ReadOutcome outcome;
};

// Feeds `input` through a real pipe (from another thread, so a reader that stopped
// reading would leave the writer blocked and the test hanging).
Collected read_through_pipe(const std::string& input, LineLimit limit = {}) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    EXPECT_TRUE(write_all(fds[1], input, "").ok());
    ::close(fds[1]);
  });
  Collected c;
  c.outcome = read_lines(
      fds[0], -1, [&](std::string_view l) { c.lines.emplace_back(l); },
      [&](const std::string& e) { c.bad.push_back(e); }, limit);
  writer.join();
  ::close(fds[0]);
  return c;
}

TEST(ChatLineReader, SplitsOnLineFeedsDroppingCarriageReturns) {
  struct Case {
    std::string input;
    std::vector<std::string> want;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},  // last line without a line feed still counts
      {"", {}},
      {"x\ry\n", {"x\ry"}},
      {std::string(300000, 'z') + "\nend\n", {std::string(300000, 'z'), "end"}},
  };
  for (auto& c : cases) {
    auto got = read_through_pipe(c.input);
    EXPECT_EQ(got.lines, c.want);
    EXPECT_EQ(got.outcome.end, ReadEnd::Eof);
    EXPECT_TRUE(got.bad.empty());
  }
}

TEST(ChatLineReader, InvalidUtf8EndsDeliveryButKeepsDrainingTheWriter) {
  std::string input = "ok\nbad\xC3\x28\n" + std::string(1 << 20, 'x') + "\nlater\n";
  auto got = read_through_pipe(input);
  EXPECT_EQ(got.lines, std::vector<std::string>{"ok"});
  EXPECT_EQ(got.bad, std::vector<std::string>{"stream did not contain valid UTF-8"});
  EXPECT_EQ(got.outcome.end, ReadEnd::Eof);
}

TEST(ChatLineReader, LinesOverTheLimitAreDroppedAndTheNextOnesStillArrive) {
  struct Case {
    std::string input;
    std::vector<std::string> want;
    int dropped;
  } cases[] = {
      {"short\n" + std::string(11, 'x') + "\nafter\n", {"short", "after"}, 1},
      // Longer than one read: the reader must not gather it while waiting for its end.
      {std::string(200000, 'y') + "\n" + std::string(10, 'z') + "\n", {std::string(10, 'z')}, 1},
      {std::string(10, 'a') + "\r\n", {std::string(10, 'a')}, 0},  // the CR does not count
      {std::string(300000, 'w'), {}, 1},                           // never ended by a line feed
      {"a\n" + std::string(20, 'b') + "\n" + std::string(20, 'c') + "\nd", {"a", "d"}, 2},
  };
  for (auto& c : cases) {
    int dropped = 0;
    auto got = read_through_pipe(c.input, {10, [&] { ++dropped; }});
    EXPECT_EQ(got.lines, c.want);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(got.outcome.end, ReadEnd::Eof);
  }
}

TEST(ChatLineReader, StopsWhenTheStopPipeCloses) {
  int data[2], stop[2];
  ASSERT_EQ(::pipe(data), 0);
  ASSERT_EQ(::pipe(stop), 0);
  std::thread closer([&] { ::close(stop[1]); });
  auto outcome = read_lines(
      data[0], stop[0], [](std::string_view) {}, [](const std::string&) {});
  closer.join();
  EXPECT_EQ(outcome.end, ReadEnd::Stopped);
  for (int fd : {data[0], data[1], stop[0]}) ::close(fd);
}

TEST(ChatWrite, ToAPipeWithoutReaderFailsWithBrokenPipeInsteadOfKillingUs) {
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  auto r = write_all(fds[1], "line", "\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Broken pipe");
  ::close(fds[1]);
}

}  // namespace
}  // namespace tessel
