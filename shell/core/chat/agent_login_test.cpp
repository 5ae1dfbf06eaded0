#include "core/chat/agent_login.h"

#include <gtest/gtest.h>

#include "testing/chat_test_support.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using testing::RecordingEmitter;

// A scripted stand-in for the program's "auth login", as it behaves with pipes: the two
// lines on stdout, BROWSER run with an address, then the outcome on exit.
LoginCommand program(const std::string& script, std::vector<EnvVar> env = {}) {
  return LoginCommand{"/bin/sh", {"-c", script, "auth", "login", "--claudeai"}, std::move(env)};
}

Json finished(RecordingEmitter& events) {
  auto all = events.wait_for(1, 10s);
  EXPECT_EQ(all.size(), 1u);
  if (all.empty()) return Json();
  EXPECT_EQ(all[0].event, "agent-login-finished");
  return all[0].payload;
}

TEST(AgentLogin, ReportsSuccessFailureCancelAndTimeOut) {
  char tmpl[] = "/tmp/tessel-login-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  {
    RecordingEmitter events;
    AgentLogin login;
    const std::string ok =
        "echo 'Opening browser to sign in…'; echo 'If the browser did not open, visit: https://x.test/a'; "
        "\"$BROWSER\" 'https://x.test/authorize?redirect_uri=http%3A%2F%2Flocalhost%3A1%2Fcallback' && echo 'Login "
        "successful.'";
    ASSERT_TRUE(login.start(events, program(ok, {{"BROWSER", "/bin/true"}})));
    EXPECT_EQ(finished(events), Json::parse(R"({"ok":true,"message":"Signed in with your Claude account."})"));
  }
  {
    RecordingEmitter events;
    AgentLogin login;
    ASSERT_TRUE(login.start(events, program("echo 'Login failed: Request failed with status code 403' >&2; exit 1")));
    EXPECT_EQ(finished(events)["message"], "Sign-in failed: Request failed with status code 403");
  }
  {
    RecordingEmitter events;
    AgentLogin login;
    // Waiting for a browser callback that never comes, until the user cancels; a second start meanwhile is refused.
    ASSERT_TRUE(login.start(events, program("echo started > " + dir + "/pid; sleep 30")));
    auto again = login.start(events, program("true"));
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("already running"), std::string::npos);
    login.cancel();
    Json p = finished(events);
    EXPECT_EQ(p["ok"], false);
    EXPECT_EQ(p["message"], "Sign-in was cancelled.");
  }
  {
    RecordingEmitter events;
    AgentLogin login(300ms);
    ASSERT_TRUE(login.start(events, program("sleep 30")));
    EXPECT_NE(finished(events)["message"].get<std::string>().find("took too long"), std::string::npos);
    // Once ended, another sign-in may start.
    ASSERT_TRUE(login.start(events, program("exit 0")));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessel
