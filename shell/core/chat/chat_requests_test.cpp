// The agent's connection reaching the sidecar: only through its environment, read
// again by a restart, and the shell's own requests answered through the waiting table.
#include <gtest/gtest.h>

#include "core/chat/chat_manager.h"
#include "testing/chat_test_support.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using testing::CaptureLog;
using testing::FakeResources;
using testing::RecordingEmitter;

TEST(ChatRequests, TheConnectionReachesTheSidecarOnlyByItsEnvironmentAndARestartReadsItAgain) {
  RecordingEmitter emitter;
  CaptureLog log;
  FakeResources res("fakeSidecar.mjs", "{}");
  if (!res.has_node()) GTEST_SKIP() << "no Node.js on this machine";
  AppHandle app{emitter, res.dir()};
  ChatManager chat;
  std::string key = "sk-ant-first-key-1111";
  std::mutex mu;
  chat.set_agent_environment([&] {
    std::lock_guard lock(mu);
    return std::vector<EnvVar>{{"TESSEL_AGENT_API_KEY", key}};
  });

  auto first = chat.request(app, "get_agent_status", Json::object(), 10s);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first.value()["key_ending"], "1111");
  EXPECT_EQ(first.value()["key_length"], 21);
  EXPECT_EQ(first.value()["argv"].dump().find("sk-ant"), std::string::npos) << "never on the command line";
  auto session =
      chat.start_session(app, {"doc-1", "Doc", "hi", "m", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(session) << session.error();

  {
    std::lock_guard lock(mu);
    key = "sk-ant-second-key-2222";
  }
  ASSERT_TRUE(chat.restart_sidecar());
  auto second = chat.request(app, "get_agent_status", Json::object(), 10s);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second.value()["key_ending"], "2222");
  EXPECT_NE(second.value()["pid"], first.value()["pid"]);
  // A conversation of the old process is not sent to the new one: the interface takes it up again.
  auto sent = chat.send_message({session.value(), "more", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "Session " + session.value() + " not found");

  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("sk-ant-first"), std::string::npos) << line;
    EXPECT_EQ(line.find("sk-ant-second"), std::string::npos) << line;
  }
  auto unanswered = chat.request(app, "no_such_method_the_fake_ignores", Json::object(), 300ms);
  ASSERT_FALSE(unanswered);
  EXPECT_NE(unanswered.error().find("did not answer"), std::string::npos);
}

}  // namespace
}  // namespace tessel
