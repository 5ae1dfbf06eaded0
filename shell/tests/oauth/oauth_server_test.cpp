/*
 * Tests run_oauth_server end to end over real loopback sockets. RunningServer picks a free port,
 * starts the server on an async task with captured log and event sinks, and blocks until the log
 * shows the listening line, so no test connects before the bind. Each test sends requests through
 * the support helpers, then calls finish to collect the server's Result before it checks the
 * recorded events and the final log lines. Those are only complete once the server has returned
 * after a token or its deadline.
 */
#include "core/oauth/oauth_server.h"

#include <gtest/gtest.h>

#include <future>

#include "core/oauth/port_finder.h"
#include "tests/oauth/oauth_test_support.h"

namespace tessel {
namespace {

using namespace testing_oauth;
namespace http = boost::beast::http;

// One server on a free port, run on its own thread the way the flow runs it.
struct RunningServer {
  // Throws rather than returning a half-built object. The deadline is handed unchanged to
  // run_oauth_server and bounds how long it waits for a token.
  explicit RunningServer(std::chrono::milliseconds deadline = 20s) {
    auto p = find_available_port();
    if (!p) throw std::runtime_error(p.error());
    port = *p;
    // The lambda captures this, so events, port and log must stay at this address. A std::async
    // future's destructor also blocks, so a test that bails out early still waits for the server
    // to return.
    done = std::async(std::launch::async, [this, deadline, sink = log.sink()] {
      return run_oauth_server("127.0.0.1:" + std::to_string(port), events, deadline, sink);
    });
    // Without this wait, the first http_request could race the server's bind and be refused.
    if (!log.wait_out("OAuth server listening on 127.0.0.1:" + std::to_string(port)))
      throw std::runtime_error("server did not start");
  }
  Result<void> finish(std::chrono::seconds limit = 10s) {
    // Bounded wait turns a hung server into a failed Result. get() may be called only once per
    // future, so finish is single-use.
    if (done.wait_for(limit) != std::future_status::ready) return fail("server still running");
    return done.get();
  }
  uint16_t port = 0;
  RecordingEmitter events;
  CapturedLog log;
  std::future<Result<void>> done;
};

// A failed callback still answers 200 with an HTML page, so success and failure are told apart by
// the body text.
void expect_failure_page(const std::optional<HttpAnswer>& a, const std::string& what) {
  ASSERT_TRUE(a.has_value()) << what;
  EXPECT_EQ(a->status, 200u) << what;
  EXPECT_EQ(a->content_type, "text/html; charset=utf-8") << what;
  EXPECT_NE(a->body.find("<title>Authentication Failed</title>"), std::string::npos) << what;
  EXPECT_NE(a->body.find("Please try again or contact support."), std::string::npos) << what;
}

// No path or method is special. A query without a usable token gets the failure page, including
// "tokens=2" and a first token of "%FF" even when a later one is valid. A POST to any path with
// token=tok%20en+x then succeeds, emitting "tok en+x": %20 is decoded and + is kept as is.
TEST(OAuthServer, TokenlessRequestsGetTheFailurePageUntilAnyPathBringsAToken) {
  RunningServer s;
  for (const char* target : {"/favicon.ico", "/callback", "/callback?code=1&tokens=2", "/callback?token=%FF&token=ok"})
    expect_failure_page(http_request(s.port, target), target);
  EXPECT_TRUE(s.events.events().empty());

  auto ok = http_request(s.port, "/somewhere/else?state=1&token=tok%20en+x", http::verb::post);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->status, 200u);
  EXPECT_EQ(ok->content_type, "text/html; charset=utf-8");
  EXPECT_NE(ok->body.find("<title>Authentication Successful</title>"), std::string::npos);
  EXPECT_NE(ok->body.find("window.close()"), std::string::npos);

  ASSERT_TRUE(s.finish().ok());
  auto events = s.events.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "oauth-token-received");
  EXPECT_EQ(events[0].second, Json("tok en+x"));

  // Every request is logged, with the token value replaced by [REDACTED] and its encoded form
  // never appearing in any line.
  auto out = s.log.out();
  EXPECT_NE(std::find(out.begin(), out.end(), "Received OAuth callback: /favicon.ico"), out.end());
  EXPECT_NE(std::find(out.begin(), out.end(), "Received OAuth callback: /somewhere/else?state=1&token=[REDACTED]"),
            out.end());
  for (const auto& l : out) EXPECT_EQ(l.find("tok%20en"), std::string::npos) << "token logged: " << l;
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2], "Extracted authentication token");
  EXPECT_EQ(out.back(), "OAuth server completed successfully");
  EXPECT_TRUE(s.log.err().empty());

  // Served one token, then gone.
  EXPECT_FALSE(http_request(s.port, "/callback?token=again").has_value());
}

// Malformed input, a client that disconnects mid-line, and a 20000-byte header must neither stop
// the server nor produce a token. garbage and huge_header stay open while the good request is
// served.
TEST(OAuthServer, BrokenRequestsAreSkippedAndTheWaitGoesOn) {
  RunningServer s;
  boost::asio::io_context io;
  auto garbage = open_and_send(io, s.port, "THIS IS NOT HTTP\r\n\r\n");
  { auto closed_early = open_and_send(io, s.port, "GET /callback?token=cut"); }  // closes mid-request
  auto huge_header = open_and_send(io, s.port, "GET /x HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n");

  auto ok = http_request(s.port, "/callback?token=fine");
  ASSERT_TRUE(ok.has_value());
  ASSERT_TRUE(s.finish().ok());
  auto events = s.events.wait_for(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, Json("fine"));  // never the half-sent "cut"
}

// Three idle cases: nobody connects, a client connects and sends nothing, or a client sends a
// partial request. Each must end with the timeout error and no event, and must release the port
// for a new listener.
TEST(OAuthServer, DeadlineHoldsWithNoSilentOrHalfOpenClientsAndFreesThePort) {
  for (const std::string& opening : {std::string("none"), std::string(""), std::string("GET /callback?tok")}) {
    RunningServer s(1s);  // long enough for a loaded machine to connect first
    boost::asio::io_context io;
    std::optional<boost::asio::ip::tcp::socket> client;
    if (opening != "none") client.emplace(open_and_send(io, s.port, opening));

    auto r = s.finish();
    ASSERT_FALSE(r.ok()) << opening;
    EXPECT_EQ(r.error(), "OAuth flow timed out") << opening;
    EXPECT_EQ(s.log.err(), std::vector<std::string>{"OAuth server timed out after 5 minutes"}) << opening;
    EXPECT_TRUE(s.events.events().empty());
    EXPECT_TRUE(can_listen_on_loopback(s.port)) << opening;
  }
}

// holder binds port 0, so the OS picks a free port and keeps it taken. Starting there fails at
// once with a message prefixed "Failed to start server: " (rfind at 0 is a prefix test) and
// nothing on stdout.
TEST(OAuthServer, ATakenPortFailsToStart) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::address_v4::loopback(), 0});
  RecordingEmitter events;
  CapturedLog log;
  auto port = holder.local_endpoint().port();
  auto r = run_oauth_server("127.0.0.1:" + std::to_string(port), events, 5s, log.sink());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Failed to start server: ", 0), 0u) << r.error();
  EXPECT_TRUE(log.out().empty());
}

}  // namespace
}  // namespace tessel
