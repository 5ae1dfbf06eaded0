/*
 * Tests the loopback callback server end to end. Each case starts a real server on a free port,
 * runs serve() on a background thread and talks to it over HTTP through the test support helpers.
 * It then checks the answers, the events emitted and the captured log lines. RunningServer owns
 * the emitter and log the server writes into. finish() waits for serve() for a limited time, so a
 * server that never stops fails the test instead of hanging it.
 */
#include "core/oauth/oauth_server.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <future>

#include "core/oauth/port_finder.h"
#include "testing/oauth_test_support.h"

namespace tessel {
namespace {

using namespace testing_oauth;
namespace http = boost::beast::http;

const std::string kPath = "/callback/n0nce-Secret_value";

// One server on a free port, run on its own thread the way the flow runs it.
struct RunningServer {
  // Twenty seconds is far longer than any case needs, yet still ends serve() if a case never sends
  // a token.
  explicit RunningServer(std::chrono::milliseconds deadline = 20s) {
    // The probe releases the port again, so another process could take it before listen();
    // listen() then fails, and that failure throws here.
    auto p = find_available_port();
    if (!p) throw std::runtime_error(p.error());
    port = *p;
    auto s = OAuthServer::listen("127.0.0.1:" + std::to_string(port), kPath, events, log.sink());
    if (!s) throw std::runtime_error(s.error());
    server = *s;
    // serve() blocks, so it runs on its own thread; the lambda captures this, so the object must
    // stay in place while it runs.
    done = std::async(std::launch::async, [this, deadline] { return server->serve(deadline); });
  }
  Result<void> finish(std::chrono::seconds limit = 10s) {
    // On a time-out the future is left unread. Its destructor will still wait for serve(), which
    // the server's own deadline ends.
    if (done.wait_for(limit) != std::future_status::ready) return fail("server still running");
    return done.get();
  }
  uint16_t port = 0;
  RecordingEmitter events;
  CapturedLog log;
  std::shared_ptr<OAuthServer> server;
  // Declared last, so it is destroyed first. A std::async future waits in its destructor, so
  // serve() finishes while the server, log and emitter it uses still exist.
  std::future<Result<void>> done;
};

// ASSERT only leaves this helper, so the caller goes on to its next case; `what` names the target
// in every message.
void expect_failure_page(const std::optional<HttpAnswer>& a, unsigned status, const std::string& what) {
  ASSERT_TRUE(a.has_value()) << what;
  EXPECT_EQ(a->status, status) << what;
  EXPECT_EQ(a->content_type, "text/html; charset=utf-8") << what;
  EXPECT_NE(a->body.find("<title>Authentication Failed</title>"), std::string::npos) << what;
  EXPECT_NE(a->body.find("Please try again or contact support."), std::string::npos) << what;
}

TEST(OAuthServer, OnlyAGetToTheNonceAddressWithATokenEndsTheWait) {
  RunningServer s;
  struct Case {
    std::string target;
    http::verb method;
    unsigned status;
  } refused[] = {
      {"/favicon.ico", http::verb::get, 404},
      {kPath, http::verb::get, 200},  // the callback without a token
      {kPath + "?code=1&tokens=2", http::verb::get, 200},
      {kPath + "?token=%FF&token=ok", http::verb::get, 200},  // only the first token counts
      // Forged callbacks: any page can make the browser send these to the port.
      {"/callback?token=attacker", http::verb::get, 404},
      {"/callback/wrong-nonce?token=attacker", http::verb::get, 404},
      {kPath + "x?token=attacker", http::verb::get, 404},
      {"/somewhere" + kPath + "?token=attacker", http::verb::get, 404},
      {kPath + "?token=attacker", http::verb::post, 405},
  };
  // The path is checked before the method: a wrong path gives 404, a POST to the right path gives
  // 405, and the right path with no usable token gives 200 with the failure page. A path that only
  // starts with kPath, or has anything before it, differs in full and gets 404.
  for (const auto& c : refused) expect_failure_page(http_request(s.port, c.target, c.method), c.status, c.target);
  // No refused request may emit anything; the server is still waiting.
  EXPECT_TRUE(s.events.events().empty());

  // The token value "tok%20en+x" must arrive as "tok en+x": %20 decodes to a space, while '+'
  // stays a literal plus.
  auto ok = http_request(s.port, kPath + "?state=1&token=tok%20en+x");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->status, 200u);
  EXPECT_EQ(ok->content_type, "text/html; charset=utf-8");
  EXPECT_NE(ok->body.find("<title>Authentication Successful</title>"), std::string::npos);
  // The success page closes its own window through a script.
  EXPECT_NE(ok->body.find("window.close()"), std::string::npos);

  // serve() returns without error once a token was delivered.
  ASSERT_TRUE(s.finish().ok());
  auto events = s.events.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "oauth-token-received");
  EXPECT_EQ(events[0].second, Json("tok en+x"));

  auto out = s.log.out();
  EXPECT_NE(std::find(out.begin(), out.end(), "Received OAuth callback: /favicon.ico"), out.end());
  // The token value is replaced by [REDACTED], while the path and the other parameters stay
  // readable.
  EXPECT_NE(std::find(out.begin(), out.end(), "Received OAuth callback: " + kPath + "?state=1&token=[REDACTED]"),
            out.end());
  // No output line may hold the encoded token or any token value sent to a refused request.
  for (const auto& l : out) {
    EXPECT_EQ(l.find("tok%20en"), std::string::npos) << "token logged: " << l;
    EXPECT_EQ(l.find("attacker"), std::string::npos) << "token logged: " << l;
  }
  ASSERT_GE(out.size(), 2u);
  // Extraction is logged before the answer is written; completion is logged after the event is
  // emitted, so these two lines come last and in this order.
  EXPECT_EQ(out[out.size() - 2], "Extracted authentication token");
  EXPECT_EQ(out.back(), "OAuth server completed successfully");
  // A successful flow writes nothing to the error log.
  EXPECT_TRUE(s.log.err().empty());

  // Served one token, then gone.
  EXPECT_FALSE(http_request(s.port, kPath + "?token=again").has_value());
}

TEST(OAuthServer, BrokenRequestsAreSkippedAndLargeCookieHeadersAreRead) {
  RunningServer s;
  boost::asio::io_context io;
  // Each returned socket stays open until the test ends, so the server must move on while these
  // clients are still connected.
  auto garbage = open_and_send(io, s.port, "THIS IS NOT HTTP\r\n\r\n");
  { auto closed_early = open_and_send(io, s.port, "GET " + kPath + "?token=cut"); }  // closes mid-request
  // The Cookie header alone is kOAuthMaxHeaderBytes long, so the parser's header limit rejects
  // this request and the server closes the connection.
  auto too_big = open_and_send(
      io, s.port,
      "GET " + kPath + "?token=big HTTP/1.1\r\nCookie: " + std::string(kOAuthMaxHeaderBytes, 'a') + "\r\n\r\n");

  // A browser with many cookies for 127.0.0.1 sends far more than 8 KB of headers.
  auto ok = http_request(s.port, kPath + "?token=fine", http::verb::get, "c=" + std::string(60 * 1024, 'c'));
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->status, 200u);
  ASSERT_TRUE(s.finish().ok());
  auto events = s.events.wait_for(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, Json("fine"));  // never the half-sent "cut" nor the oversized "big"
}

// Covers three clients: none at all, one that connects and sends nothing, and one that sends half
// a request line and then goes quiet.
TEST(OAuthServer, DeadlineHoldsWithNoSilentOrHalfOpenClientsAndFreesThePort) {
  for (const std::string& opening : {std::string("none"), std::string(""), std::string("GET /callback?tok")}) {
    // One second is a whole number of seconds, so the time-out line reads "1 second".
    RunningServer s(1s);  // long enough for a loaded machine to connect first
    boost::asio::io_context io;
    std::optional<boost::asio::ip::tcp::socket> client;
    // "" opens a connection and sends nothing.
    if (opening != "none") client.emplace(open_and_send(io, s.port, opening));

    auto r = s.finish();
    ASSERT_FALSE(r.ok()) << opening;
    EXPECT_EQ(r.error(), "OAuth flow timed out") << opening;
    // Exactly one error line: a time-out writes nothing else to the error log.
    EXPECT_EQ(s.log.err(), std::vector<std::string>{"OAuth server timed out after 1 second"}) << opening;
    EXPECT_TRUE(s.events.events().empty());
    // The server closed its listener before serve() returned, so a new listener can bind the same
    // port.
    EXPECT_TRUE(can_listen_on_loopback(s.port)) << opening;
  }
}

TEST(OAuthServer, TheTimeOutLineStatesTheRealDeadline) {
  struct Case {
    std::chrono::milliseconds deadline;
    const char* text;
  } cases[] = {
      {300s, "5 minutes"}, {60s, "1 minute"}, {90s, "90 seconds"}, {1s, "1 second"}, {250ms, "250 milliseconds"}};
  // 300000 ms divides by 60000, giving 5 minutes. 90000 ms does not, but divides by 1000, giving
  // 90 seconds. 250 ms divides by neither.
  for (const auto& c : cases) EXPECT_EQ(describe_deadline(c.deadline), c.text);
}

TEST(OAuthServer, AFailingAcceptWaitsBeforeTryingAgain) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime probes memory through a pipe of its own; under the descriptor
  // limit below that probe fails and it reports a false type error inside Asio.
  GTEST_SKIP() << "needs free descriptors for the sanitizer runtime";
#endif
  RunningServer s;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket client(io);
  // The client's socket is created before the limit drops, so connecting later needs no new
  // descriptor.
  client.open(boost::asio::ip::tcp::v4());

  // No descriptor can be created while the limit sits at the lowest free one, so the
  // server's accept fails with EMFILE while the connection stays queued.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup() returns the lowest free descriptor number; closing it at once leaves that number free.
  int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit tight = saved;
  // Descriptors must be numbered below rlim_cur, and every number below lowest_free is in use, so
  // nothing new can be opened.
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  // The kernel completes the handshake and queues the connection even though the server cannot
  // accept it.
  client.connect({boost::asio::ip::address_v4::loopback(), s.port});
  // With a 200 ms wait between attempts, one second allows about five failed accepts. A loop
  // without the wait would produce far more errors.
  std::this_thread::sleep_for(1s);
  // Restored before any assertion can end the test, so a failure does not leave the process short
  // of descriptors.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  auto errors = s.log.err();
  ASSERT_FALSE(errors.empty());
  // rfind with position 0 returning 0 means the line starts with this prefix.
  EXPECT_EQ(errors[0].rfind("Failed to accept a connection: ", 0), 0u) << errors[0];
  EXPECT_LE(errors.size(), 10u) << "accept retried in a tight loop";

  // Once descriptors are back, the queued connection and the callback are served.
  client.close();
  // Once descriptors are back, the queued connection is accepted; the server drops it when its
  // read fails on the closed socket, and this request brings the token.
  auto ok = http_request(s.port, kPath + "?token=after");
  ASSERT_TRUE(ok.has_value());
  ASSERT_TRUE(s.finish().ok());
  EXPECT_EQ(s.events.wait_for(1).at(0).second, Json("after"));
}

// Before serving, cancel() only posts its work; io.run() then runs it first, and serve() returns
// at once.
TEST(OAuthServer, CancelEndsTheWaitQuietlyBeforeOrWhileServing) {
  for (bool before_serving : {true, false}) {
    RecordingEmitter events;
    CapturedLog log;
    // Port 0 lets the system choose any free port, so no probe is needed here.
    auto server = OAuthServer::listen("127.0.0.1:0", kPath, events, log.sink());
    ASSERT_TRUE(server.ok()) << server.error();
    if (before_serving) (*server)->cancel();
    auto done = std::async(std::launch::async, [&] { return (*server)->serve(20s); });
    if (!before_serving) (*server)->cancel();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    // Cancelling leaves timed_out false, so serve() reports success with no token.
    EXPECT_TRUE(done.get().ok());
    EXPECT_TRUE(log.err().empty());
  }
}

TEST(OAuthServer, ATakenPortFailsToStart) {
  boost::asio::io_context io;
  // Constructing the acceptor with an endpoint makes it bind and listen, so the port stays taken
  // while it exists.
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::address_v4::loopback(), 0});
  RecordingEmitter events;
  CapturedLog log;
  auto port = holder.local_endpoint().port();
  // reuse_address does not let a second socket bind a port on which another socket is listening,
  // so bind fails.
  auto r = run_oauth_server("127.0.0.1:" + std::to_string(port), kPath, events, 5s, log.sink());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Failed to start server: ", 0), 0u) << r.error();
  // The "listening on" line is written only after a successful listen.
  EXPECT_TRUE(log.out().empty());
}

}  // namespace
}  // namespace tessel
