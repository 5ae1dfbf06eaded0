/*
 * Tests start_oauth_flow end to end over loopback. FlowFixture provides a recording emitter, a
 * launcher that records what it opens, a captured log, and a spawn hook that keeps the server
 * threads for TearDown to join. Each test reads the returned redirect URI with callback_of to find
 * the port and nonce path, drives the callback with http_request, and waits for the emitted event.
 * The cases cover the exact login address, failures at each step, a launcher that reaches the
 * callback before open returns, two concurrent flows, a timeout, a port taken before binding, a
 * real opener whose child outlives it, and the command-table route.
 */
#include "core/oauth/oauth_flow.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/bridge/commands.h"
#include "core/oauth/pkce.h"
#include "core/oauth/port_finder.h"
#include "core/platform/posix_launcher.h"
#include "testing/oauth_test_support.h"

namespace tessel {
namespace {

using namespace testing_oauth;

// Records every target, even when it fails. A non-empty failure makes open fail with exactly that
// text.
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

  // The 20s default is long enough for a callback to arrive; the timeout test passes 200ms
  // instead.
  OAuthFlowOptions options(std::chrono::milliseconds deadline = 20s) {
    OAuthFlowOptions o;
    o.server_deadline = deadline;
    o.log = log.sink();
    // Counting calls lets a test tell whether the server task was started at all.
    o.spawn = [this](std::function<void()> task) {
      ++spawned;
      servers.emplace_back(std::move(task));
    };
    return o;
  }
  // Each server must finish, through its callback, a cancel or its deadline, before the fixture
  // members it reports to are destroyed.
  void TearDown() override {
    for (auto& t : servers) t.join();
  }
};

struct Callback {
  uint16_t port = 0;
  std::string path;  // "/callback/<nonce>"
};

// Returns port 0 and an empty path when the URI does not match, so a test sees a mismatch as port
// 0. The nonce must be exactly 43 characters drawn from letters, digits, '_' and '-'.
Callback callback_of(const std::string& redirect_uri) {
  std::smatch m;
  std::regex re(R"(^http://127\.0\.0\.1:(\d+)(/callback/[A-Za-z0-9_-]{43})$)");
  if (!std::regex_match(redirect_uri, m, re)) return {};
  return {static_cast<uint16_t>(std::stoi(m[1])), m[2]};
}
uint16_t port_of(const std::string& redirect_uri) { return callback_of(redirect_uri).port; }

// A request that does not match the callback path gets the failure page, not an event.
void expect_no_event_from(uint16_t port, const std::string& target) {
  auto a = http_request(port, target);
  ASSERT_TRUE(a.has_value()) << target;
  EXPECT_NE(a->body.find("Authentication Failed"), std::string::npos) << target;
}

TEST_F(FlowFixture, OpensTheExactLoginAddressAndDeliversTheToken) {
  auto r = start_oauth_flow(app, state, launcher, "http://svc.test:8080/", options());
  ASSERT_TRUE(r.ok()) << r.error();
  auto [port, path] = callback_of(*r);
  ASSERT_NE(port, 0) << *r;

  auto verifier = state.verifier();
  ASSERT_TRUE(verifier.has_value());
  const std::string p = std::to_string(port);
  // The doubled slash comes from an api_url ending in "/" being joined to "/auth/login" unchanged.
  // path.substr(10) drops the 10 characters of "/callback/", leaving the nonce.
  const std::string login = "http://svc.test:8080//auth/login?redirect_uri=http%3A%2F%2F127.0.0.1%3A" + p +
                            "%2Fcallback%2F" + path.substr(10) +
                            "&desktop=1&code_challenge=" + pkce_challenge(*verifier) + "&code_challenge_method=S256";
  ASSERT_EQ(launcher.opened, std::vector<std::string>{login});
  // The server's listening line comes before the flow's own lines, because the server binds before
  // the browser opens.
  EXPECT_EQ(log.out(), (std::vector<std::string>{"OAuth server listening on 127.0.0.1:" + p,
                                                 "OAuth flow starting:", "  Port: " + p, "  Redirect URI: " + *r,
                                                 "  Opening browser to: " + login}));

  // Each flow has its own nonce; a request without it is not the callback.
  expect_no_event_from(port, "/callback?token=forged");
  ASSERT_TRUE(http_request(port, path + "?token=t-1").has_value());
  auto events = this->events.wait_for(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::pair<std::string, Json>{"oauth-token-received", Json("t-1")}));
  EXPECT_EQ(state.verifier(), verifier);  // stays until cleared
}

TEST_F(FlowFixture, EarlyFailuresStopTheFlowAtTheirStep) {
  auto o = options();
  // find_port fails before PKCE runs, so no verifier is set and nothing is opened.
  o.find_port = [] { return Result<uint16_t>(fail("Could not find available port after 10 attempts")); };
  auto no_port = start_oauth_flow(app, state, launcher, "http://svc.test", o);
  ASSERT_FALSE(no_port.ok());
  EXPECT_EQ(no_port.error(), "Could not find available port after 10 attempts");
  EXPECT_FALSE(state.verifier().has_value());
  EXPECT_TRUE(launcher.opened.empty());

  // The launcher fails after the verifier is set and the server is spawned, so the verifier stays
  // and the server has to be cancelled.
  launcher.failure = "xdg-open exited with status 3";
  auto no_browser = start_oauth_flow(app, state, launcher, "http://svc.test", options());
  ASSERT_FALSE(no_browser.ok());
  EXPECT_EQ(no_browser.error(), "Failed to open browser: xdg-open exited with status 3");
  EXPECT_TRUE(state.verifier().has_value());
  // The server was already serving; it stops at once, quietly, and frees its port.
  ASSERT_EQ(spawned, 1);
  for (auto& t : servers) t.join();
  servers.clear();
  EXPECT_TRUE(log.err().empty());
  // Binds each logged port again to show that the cancelled server released it.
  for (const auto& l : log.out())
    if (l.rfind("  Port: ", 0) == 0) EXPECT_TRUE(can_listen_on_loopback(static_cast<uint16_t>(std::stoi(l.substr(8)))));
}

// An opener that stays in the foreground until the browser is done (or a browser
// faster than the opener's exit) reaches the callback before open() returns.
struct ForegroundBrowser : Launcher {
  std::optional<HttpAnswer> answer;
  Result<void> open(const std::string& login) override {
    // 13 is the length of "redirect_uri=". The value runs up to the next '&' and is
    // percent-decoded by hand, reading the two hex digits after each '%'.
    std::string encoded = login.substr(login.find("redirect_uri=") + 13);
    encoded = encoded.substr(0, encoded.find('&'));
    std::string redirect;
    for (size_t i = 0; i < encoded.size(); ++i) {
      if (encoded[i] == '%') {
        redirect += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        redirect += encoded[i];
      }
    }
    auto cb = callback_of(redirect);
    // This request is made inside open, before start_oauth_flow returns. It is answered only
    // because serving started before the browser was opened.
    answer = http_request(cb.port, cb.path + "?token=in-foreground");
    return {};
  }
};

TEST_F(FlowFixture, TheCallbackIsServedWhileTheOpenerIsStillRunning) {
  ForegroundBrowser browser;
  auto r = start_oauth_flow(app, state, browser, "http://svc.test", options());
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(browser.answer.has_value());
  EXPECT_NE(browser.answer->body.find("Authentication Successful"), std::string::npos);
  auto got = events.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, Json("in-foreground"));
}

TEST_F(FlowFixture, ConcurrentFlowsEachDeliverTheirOwnToken) {
  // Both flows share state: the second replaces the verifier, but each flow has its own port and
  // nonce.
  auto first = start_oauth_flow(app, state, launcher, "http://svc.test", options());
  auto v1 = state.verifier();
  auto second = start_oauth_flow(app, state, launcher, "http://svc.test", options());
  auto v2 = state.verifier();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
  EXPECT_NE(v1, v2);  // the later flow's verifier replaced the earlier one
  for (auto [uri, token] : {std::pair{*first, "one"}, std::pair{*second, "two"}}) {
    auto cb = callback_of(uri);
    ASSERT_TRUE(http_request(cb.port, cb.path + "?token=" + token).has_value());
  }
  auto events = this->events.wait_for(2);
  ASSERT_EQ(events.size(), 2u);
  // The requests are made one after the other, so the events arrive in that order.
  EXPECT_EQ(events[0].second, Json("one"));
  EXPECT_EQ(events[1].second, Json("two"));
}

TEST_F(FlowFixture, ServerTimeoutIsReportedOnTheErrorOutputOnly) {
  // No callback arrives within 200ms, so the server times out, writes two error lines and emits
  // nothing.
  auto r = start_oauth_flow(app, state, launcher, "http://svc.test", options(200ms));
  ASSERT_TRUE(r.ok());
  for (auto& t : servers) t.join();
  servers.clear();
  EXPECT_EQ(log.err(), (std::vector<std::string>{"OAuth server timed out after 200 milliseconds",
                                                 "OAuth server error: OAuth flow timed out"}));
  EXPECT_TRUE(events.events().empty());
}

TEST_F(FlowFixture, APortTakenBeforeTheServerBindsFailsTheFlowBeforeTheBrowserOpens) {
  boost::asio::io_context io;
  // Binding to port 0 takes an ephemeral port and holds it. find_port then hands out that taken
  // port, so listening fails.
  boost::asio::ip::tcp::acceptor thief(io, {boost::asio::ip::address_v4::loopback(), 0});
  auto o = options();
  o.find_port = [port = thief.local_endpoint().port()] { return Result<uint16_t>(port); };
  auto r = start_oauth_flow(app, state, launcher, "http://svc.test", o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Failed to start server: ", 0), 0u) << r.error();
  EXPECT_TRUE(launcher.opened.empty());
  // Listening comes before spawn, PKCE and the launcher, so its failure leaves all three
  // untouched.
  EXPECT_EQ(spawned, 0);
  EXPECT_FALSE(state.verifier().has_value());
}

// The real launcher, as xdg-open is: the opener returns at once and leaves the browser
// running. Whatever the browser inherited must not keep the callback port alive.
TEST_F(FlowFixture, ASecondRequestAfterTheTokenIsRefusedEvenWithTheBrowserStillRunning) {
  auto dir = std::filesystem::temp_directory_path() / ("tessel-opener-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto script = dir / "opener.sh", pid_file = dir / "browser.pid";
  // The script starts a background sleep with its stdio detached and writes that child's pid. The
  // opener exits at once while the child lives on.
  std::ofstream(script) << "#!/bin/sh\nsleep 30 </dev/null >/dev/null 2>&1 &\necho $! > '" << pid_file.string()
                        << "'\n";
  ::chmod(script.c_str(), 0700);
  PosixLauncher opener(script.string());

  auto r = start_oauth_flow(app, state, opener, "http://svc.test", options());
  ASSERT_TRUE(r.ok()) << r.error();
  auto cb = callback_of(*r);
  ASSERT_TRUE(http_request(cb.port, cb.path + "?token=first").has_value());
  ASSERT_EQ(events.wait_for(1).size(), 1u);
  // Waits for the server's completion line so that the connection check runs after the server has
  // finished.
  ASSERT_TRUE(log.wait_out("OAuth server completed successfully"));

  boost::asio::io_context io;
  boost::asio::ip::tcp::socket again(io);
  boost::system::error_code ec;
  // A refused connection shows the listening socket is closed, even though the child may hold
  // descriptors it inherited.
  again.connect({boost::asio::ip::address_v4::loopback(), cb.port}, ec);
  EXPECT_EQ(ec, boost::asio::error::connection_refused) << "the port still accepts connections: " << ec.message();

  pid_t browser = 0;
  std::ifstream(pid_file) >> browser;
  // Kills the child so it does not outlive the test.
  if (browser > 0) ::kill(browser, SIGKILL);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(events.events().size(), 1u);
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
  // Calls each command through find_command, with no dispatcher, so start_oauth_flow runs with its
  // default options and a detached server thread.
  auto run = [&](const char* name, const Json& args) { return find_command(name)->run(args, services); };

  EXPECT_EQ(run("get_code_verifier", Json::object()).error(), "No code verifier found");
  auto uri = run("start_oauth_flow", Json{{"apiUrl", "http://svc.test"}});
  ASSERT_TRUE(uri.ok()) << uri.error();
  auto [port, path] = callback_of(uri->get<std::string>());
  ASSERT_NE(port, 0);

  auto verifier = run("get_code_verifier", Json::object());
  ASSERT_TRUE(verifier.ok());
  ASSERT_EQ(launcher.opened.size(), 1u);
  // The opened address must carry the challenge that matches the verifier the command reports.
  EXPECT_NE(launcher.opened[0].find("code_challenge=" + pkce_challenge(verifier->get<std::string>()) + "&"),
            std::string::npos);

  ASSERT_TRUE(http_request(port, path + "?token=via-command").has_value());
  auto got = events.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, Json("via-command"));

  // Clearing answers null and removes the verifier, so the next read fails as it did at the start.
  EXPECT_EQ(run("clear_code_verifier", Json::object()).value(), Json(nullptr));
  EXPECT_EQ(run("get_code_verifier", Json::object()).error(), "No code verifier found");
}

}  // namespace
}  // namespace tessel
