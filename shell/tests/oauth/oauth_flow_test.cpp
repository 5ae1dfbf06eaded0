/*
 * Drives start_oauth_flow against a fake launcher and real loopback callback servers. FlowFixture
 * supplies options whose spawn hook runs each server on a thread kept in servers, and whose log
 * sink records both outputs. The tests follow the flow's order: find a port, store a new verifier,
 * open the login address, then spawn the server that turns a /callback?token= request into an
 * oauth-token-received event. A failure at one step stops the later ones. A last test runs the
 * start_oauth_flow command with the app's own defaults.
 */
#include "core/oauth/oauth_flow.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/bridge/commands.h"
#include "core/oauth/pkce.h"
#include "tests/oauth/oauth_test_support.h"

namespace tessel {
namespace {

using namespace testing_oauth;

// Records every target it is given. When failure is non-empty, each open still records the target
// and then fails with that text.
struct FakeLauncher : Launcher {
  std::mutex mu;
  std::vector<std::string> opened;
  std::string failure;
  Result<void> open(const std::string& target) override {
    std::lock_guard lock(mu);
    opened.push_back(target);
    if (!failure.empty()) return fail(failure);
    return {};
  }
};

// Keeps the server threads so each test can wait for them.
struct FlowFixture : ::testing::Test {
  RecordingEmitter events;
  AppHandle app{events, "/nonexistent"};
  OAuthState state;
  FakeLauncher launcher;
  CapturedLog log;
  std::vector<std::thread> servers;
  int spawned = 0;

  // Each call builds fresh options. spawn counts the tasks and starts each on its own thread,
  // which TearDown joins, so a server still waiting out its deadline keeps the test running until
  // it ends.
  OAuthFlowOptions options(std::chrono::milliseconds deadline = 20s) {
    OAuthFlowOptions o;
    o.server_deadline = deadline;
    o.log = log.sink();
    o.spawn = [this](std::function<void()> task) {
      ++spawned;
      servers.emplace_back(std::move(task));
    };
    return o;
  }
  void TearDown() override {
    for (auto& t : servers) t.join();
  }
};

uint16_t port_of(const std::string& redirect_uri) {
  std::smatch m;
  std::regex re(R"(^http://127\.0\.0\.1:(\d+)/callback$)");
  if (!std::regex_match(redirect_uri, m, re)) return 0;
  return static_cast<uint16_t>(std::stoi(m[1]));
}

TEST_F(FlowFixture, OpensTheExactLoginAddressAndDeliversTheToken) {
  auto r = start_oauth_flow(app, state, launcher, "http://svc.test:8080/", options());
  ASSERT_TRUE(r.ok()) << r.error();
  uint16_t port = port_of(*r);
  ASSERT_NE(port, 0) << *r;

  auto verifier = state.verifier();
  ASSERT_TRUE(verifier.has_value());
  const std::string p = std::to_string(port);
  // The login address is the API URL with "/auth/login" appended as is, so the trailing slash here
  // yields "//". The redirect URI is percent-encoded, with ":" as %3A and "/" as %2F.
  const std::string login = "http://svc.test:8080//auth/login?redirect_uri=http%3A%2F%2F127.0.0.1%3A" + p +
                            "%2Fcallback&desktop=1&code_challenge=" + pkce_challenge(*verifier) +
                            "&code_challenge_method=S256";
  ASSERT_EQ(launcher.opened, std::vector<std::string>{login});
  // The listening line is awaited before the request, because the server starts on a separate
  // thread after start_oauth_flow has returned.
  ASSERT_TRUE(log.wait_out("OAuth server listening on 127.0.0.1:" + p));
  auto out = log.out();
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 4),
            (std::vector<std::string>{"OAuth flow starting:", "  Port: " + p, "  Redirect URI: " + *r,
                                      "  Opening browser to: " + login}));

  ASSERT_TRUE(http_request(port, "/callback?token=t-1").has_value());
  auto events = this->events.wait_for(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::pair<std::string, Json>{"oauth-token-received", Json("t-1")}));
  // Delivering a token does not clear the verifier.
  EXPECT_EQ(state.verifier(), verifier);  // stays until cleared
}

TEST_F(FlowFixture, EarlyFailuresStopTheFlowAtTheirStep) {
  auto o = options();
  // With no port available, the flow stops before any verifier is made or the browser is opened.
  o.find_port = [] { return Result<uint16_t>(fail("Could not find available port after 10 attempts")); };
  auto no_port = start_oauth_flow(app, state, launcher, "http://svc.test", o);
  ASSERT_FALSE(no_port.ok());
  EXPECT_EQ(no_port.error(), "Could not find available port after 10 attempts");
  EXPECT_FALSE(state.verifier().has_value());
  EXPECT_TRUE(launcher.opened.empty());

  launcher.failure = "xdg-open exited with status 3";
  auto no_browser = start_oauth_flow(app, state, launcher, "http://svc.test", options());
  ASSERT_FALSE(no_browser.ok());
  EXPECT_EQ(no_browser.error(), "Failed to open browser: xdg-open exited with status 3");
  // A browser failure happens after the verifier is stored but before any server is spawned.
  EXPECT_TRUE(state.verifier().has_value());
  EXPECT_EQ(spawned, 0);
}

TEST_F(FlowFixture, ConcurrentFlowsEachDeliverTheirOwnToken) {
  auto first = start_oauth_flow(app, state, launcher, "http://svc.test", options());
  auto v1 = state.verifier();
  auto second = start_oauth_flow(app, state, launcher, "http://svc.test", options());
  auto v2 = state.verifier();
  ASSERT_TRUE(first.ok() && second.ok());
  // Each flow gets its own port and therefore its own redirect URI.
  EXPECT_NE(*first, *second);
  EXPECT_NE(v1, v2);  // the later flow's verifier replaced the earlier one
  // Tokens are sent to one flow at a time, so the events arrive in that same order.
  for (auto [uri, token] : {std::pair{*first, "one"}, std::pair{*second, "two"}}) {
    ASSERT_TRUE(log.wait_out("OAuth server listening on 127.0.0.1:" + std::to_string(port_of(uri))));
    ASSERT_TRUE(http_request(port_of(uri), std::string("/callback?token=") + token).has_value());
  }
  auto events = this->events.wait_for(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].second, Json("one"));
  EXPECT_EQ(events[1].second, Json("two"));
}

TEST_F(FlowFixture, ServerTimeoutIsReportedOnTheErrorOutputOnly) {
  // The deadline here is 200 ms, yet the logged text reads five minutes, because that message text
  // does not depend on server_deadline.
  auto r = start_oauth_flow(app, state, launcher, "http://svc.test", options(200ms));
  ASSERT_TRUE(r.ok());
  // Joining here waits until the server gives up, so the error log is complete before it is
  // checked.
  for (auto& t : servers) t.join();
  servers.clear();
  EXPECT_EQ(log.err(), (std::vector<std::string>{"OAuth server timed out after 5 minutes",
                                                 "OAuth server error: OAuth flow timed out"}));
  EXPECT_TRUE(events.events().empty());
}

TEST_F(FlowFixture, APortTakenBeforeTheServerBindsIsOnlyReportedOnTheErrorOutput) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor thief(io, {boost::asio::ip::address_v4::loopback(), 0});
  auto o = options();
  // The acceptor keeps the port bound, so the flow's own server fails to bind it, and that failure
  // comes after start_oauth_flow has already returned.
  o.find_port = [port = thief.local_endpoint().port()] { return Result<uint16_t>(port); };
  auto r = start_oauth_flow(app, state, launcher, "http://svc.test", o);
  ASSERT_TRUE(r.ok());  // the flow already succeeded when the bind fails
  for (auto& t : servers) t.join();
  servers.clear();
  auto err = log.err();
  ASSERT_EQ(err.size(), 1u);
  // Only the fixed prefix is compared, since the rest is the bind error text supplied by the
  // system.
  EXPECT_EQ(err[0].rfind("OAuth server error: Failed to start server: ", 0), 0u) << err[0];
  EXPECT_TRUE(events.events().empty());
}

// Through the command table, with the app's own defaults (detached server thread).
TEST(OAuthCommands, StartOAuthFlowThenReadAndClearTheVerifier) {
  // Outlives the detached server thread, which may still be unwinding after the event.
  static RecordingEmitter events;
  AppHandle app{events, "/nonexistent"};
  OAuthState oauth;
  ChatManager chat;
  FakeLauncher launcher;
  CommandServices services{app, oauth, chat, launcher};
  // Runs commands directly through find_command rather than the dispatcher, so each call returns
  // its result synchronously.
  auto run = [&](const char* name, const Json& args) { return find_command(name)->run(args, services); };

  EXPECT_EQ(run("get_code_verifier", Json::object()).error(), "No code verifier found");
  auto uri = run("start_oauth_flow", Json{{"apiUrl", "http://svc.test"}});
  ASSERT_TRUE(uri.ok()) << uri.error();
  uint16_t port = port_of(uri->get<std::string>());
  ASSERT_NE(port, 0);

  auto verifier = run("get_code_verifier", Json::object());
  ASSERT_TRUE(verifier.ok());
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_NE(launcher.opened[0].find("code_challenge=" + pkce_challenge(verifier->get<std::string>()) + "&"),
            std::string::npos);

  // The detached server may not be listening yet.
  std::optional<HttpAnswer> answer;
  // Retries up to 100 times with 50 ms pauses, about 5 s in all, until the detached server accepts
  // a connection.
  for (int i = 0; i < 100 && !answer; ++i) {
    answer = http_request(port, "/callback?token=via-command");
    if (!answer) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(answer.has_value());
  auto got = events.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, Json("via-command"));

  // Clearing returns null, and a later read fails the same way as before any flow was started.
  EXPECT_EQ(run("clear_code_verifier", Json::object()).value(), Json(nullptr));
  EXPECT_EQ(run("get_code_verifier", Json::object()).error(), "No code verifier found");
}

}  // namespace
}  // namespace tessel
