#include "core/oauth/oauth_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <vector>

#include "core/oauth/result_pages.h"
#include "core/oauth/url_codec.h"

namespace tessel {

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

// Everything runs on one thread inside io_context::run(), so no locking is needed.
class CallbackServer {
 public:
  CallbackServer(net::io_context& io, EventEmitter& events, const OAuthLog& log)
      : io_(io), acceptor_(io), timer_(io), events_(events), log_(log) {}

  Result<void> start(const tcp::endpoint& endpoint, std::chrono::milliseconds deadline) {
    error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return fail("Failed to start server: " + ec.message());
    timer_.expires_after(deadline);
    timer_.async_wait([this](error_code e) {
      if (!e) on_deadline();
    });
    accept();
    return {};
  }

  Result<void> result() const { return timed_out_ ? Result<void>(fail("OAuth flow timed out")) : Result<void>(); }

 private:
  struct Connection {
    explicit Connection(net::io_context& io) : socket(io) {}
    tcp::socket socket;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
  };
  using ConnPtr = std::shared_ptr<Connection>;

  void accept() {
    auto conn = std::make_shared<Connection>(io_);
    acceptor_.async_accept(conn->socket, [this, conn](error_code ec) {
      if (finished_) return;
      if (!ec) {
        connections_.push_back(conn);
        read(conn);
      }
      accept();
    });
  }

  void read(const ConnPtr& conn) {
    http::async_read(conn->socket, conn->buffer, conn->request, [this, conn](error_code ec, size_t) {
      if (finished_) return;
      // A request that does not arrive intact is dropped; the wait goes on.
      if (ec) return close(conn);
      on_request(conn);
    });
  }

  void on_request(const ConnPtr& conn) {
    std::string target(conn->request.target());
    // The token is the user's session: it never goes to the log in the clear.
    log_.out("Received OAuth callback: " + redact_token(target));
    auto token = extract_token_from_url(target);
    if (!token) {
      respond(conn, oauth_failure_page(), [this, conn](error_code ec) {
        if (ec && !finished_) log_.err("Failed to send error response: " + ec.message());
        close(conn);
      });
      return;
    }
    log_.out("Extracted authentication token");
    finished_ = true;  // later requests are not looked at, even while this answer is on its way
    acceptor_.close();
    respond(conn, oauth_success_page(), [this, conn, token = std::move(*token)](error_code ec) {
      if (ec) log_.err("Failed to send response: " + ec.message());
      close(conn);
      try {
        events_.emit_all("oauth-token-received", Json(token));
      } catch (const std::exception& e) {
        log_.err(std::string("Failed to emit oauth-token-received event: ") + e.what());
      }
      log_.out("OAuth server completed successfully");
      shut_down();
    });
  }

  template <class Done>
  void respond(const ConnPtr& conn, const std::string& page, Done done) {
    auto& res = conn->response;
    res.version(conn->request.version());
    res.result(http::status::ok);
    res.set(http::field::content_type, "text/html; charset=utf-8");
    res.keep_alive(false);
    res.body() = page;
    res.prepare_payload();
    http::async_write(conn->socket, res, [done = std::move(done)](error_code ec, size_t) { done(ec); });
  }

  void on_deadline() {
    if (finished_) {
      // The token arrived and its answer is still being written: stop writing, deliver it anyway.
      shut_down();
      return;
    }
    finished_ = true;
    timed_out_ = true;
    shut_down();
    log_.err("OAuth server timed out after 5 minutes");
  }

  void close(const ConnPtr& conn) {
    error_code ignored;
    conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
    conn->socket.close(ignored);
  }

  // Releases the port and aborts every pending read, write and wait, so run() returns.
  void shut_down() {
    error_code ignored;
    acceptor_.close(ignored);
    timer_.cancel();
    for (auto& weak : connections_)
      if (auto conn = weak.lock()) close(conn);
    connections_.clear();
  }

  net::io_context& io_;
  tcp::acceptor acceptor_;
  net::steady_timer timer_;
  EventEmitter& events_;
  const OAuthLog& log_;
  std::vector<std::weak_ptr<Connection>> connections_;
  bool finished_ = false;
  bool timed_out_ = false;
};

Result<tcp::endpoint> parse_address(const std::string& address) {
  auto colon = address.rfind(':');
  if (colon == std::string::npos) return fail("Failed to start server: no port in " + address);
  error_code ec;
  auto ip = net::ip::make_address(address.substr(0, colon), ec);
  if (ec) return fail("Failed to start server: bad address " + address);
  unsigned long port = 0;
  try {
    size_t used = 0;
    port = std::stoul(address.substr(colon + 1), &used);
    if (used != address.size() - colon - 1 || port > 65535) throw std::out_of_range("port");
  } catch (const std::exception&) {
    return fail("Failed to start server: bad port in " + address);
  }
  return tcp::endpoint(ip, static_cast<unsigned short>(port));
}

}  // namespace

Result<void> run_oauth_server(const std::string& address, EventEmitter& events, std::chrono::milliseconds deadline,
                              const OAuthLog& log) {
  auto endpoint = parse_address(address);
  if (!endpoint) return fail(endpoint.error());
  net::io_context io;
  CallbackServer server(io, events, log);
  auto started = server.start(*endpoint, deadline);
  if (!started) return started;
  log.out("OAuth server listening on " + address);
  io.run();
  return server.result();
}

}  // namespace tessel
