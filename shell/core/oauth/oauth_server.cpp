#include "core/oauth/oauth_server.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <vector>

#include "core/oauth/result_pages.h"
#include "core/oauth/url_codec.h"

namespace tessel {

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;

// After a failed accept (out of file descriptors, say) the pending connection is still
// queued, so accepting again at once would fail again at once: wait a little first.
constexpr std::chrono::milliseconds kAcceptRetryDelay{200};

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

// Asio opens and accepts sockets without close-on-exec. The browser the launcher
// starts, and the agent's Node.js process, would then inherit the listening socket:
// the kernel would go on accepting connections on the port after the token, and
// nobody would ever answer them.
void close_on_exec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string plural(long long n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); }

}  // namespace

std::string describe_deadline(std::chrono::milliseconds deadline) {
  using namespace std::chrono;
  if (deadline.count() % 60000 == 0 && deadline.count() > 0) return plural(deadline.count() / 60000, "minute");
  if (deadline.count() % 1000 == 0 && deadline.count() > 0) return plural(deadline.count() / 1000, "second");
  return plural(deadline.count(), "millisecond");
}

// Everything after listen() runs on the one thread inside io_context::run(); cancel()
// only posts into it. So no locking is needed.
struct OAuthServer::Impl {
  struct Connection {
    explicit Connection(net::io_context& io) : socket(io) {
      parser.header_limit(kOAuthMaxHeaderBytes);
      parser.body_limit(kOAuthMaxHeaderBytes);
    }
    tcp::socket socket;
    boost::beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    http::response<http::string_body> response;
  };
  using ConnPtr = std::shared_ptr<Connection>;

  Impl(EventEmitter& events, std::string callback_path, OAuthLog log)
      : acceptor(io),
        timer(io),
        retry_timer(io),
        events(events),
        callback_path(std::move(callback_path)),
        log(std::move(log)) {}

  void accept() {
    auto conn = std::make_shared<Connection>(io);
    acceptor.async_accept(conn->socket, [this, conn](error_code ec) {
      if (finished) return;
      if (ec == net::error::operation_aborted) return;
      if (ec) {
        log.err("Failed to accept a connection: " + ec.message());
        retry_timer.expires_after(kAcceptRetryDelay);
        retry_timer.async_wait([this](error_code e) {
          if (!e && !finished) accept();
        });
        return;
      }
      close_on_exec(conn->socket.native_handle());
      connections.push_back(conn);
      read(conn);
      accept();
    });
  }

  void read(const ConnPtr& conn) {
    http::async_read(conn->socket, conn->buffer, conn->parser, [this, conn](error_code ec, size_t) {
      if (finished) return;
      // A request that does not arrive intact (or brings more than 64 KB of headers)
      // is dropped; the wait goes on.
      if (ec) return close(conn);
      on_request(conn);
    });
  }

  void refuse(const ConnPtr& conn, http::status status) {
    respond(conn, status, oauth_failure_page(), [this, conn](error_code ec) {
      if (ec && !finished) log.err("Failed to send error response: " + ec.message());
      close(conn);
    });
  }

  void on_request(const ConnPtr& conn) {
    const auto& request = conn->parser.get();
    std::string target(request.target());
    // The token is the user's session: it never goes to the log in the clear.
    log.out("Received OAuth callback: " + redact_token(target));
    // Any page the user visits can make the browser send requests to this port; only
    // the address the service was given (with its secret nonce) counts as the callback.
    std::string_view path = std::string_view(target).substr(0, target.find('?'));
    if (!same_secret(path, callback_path)) {
      log.out("Refused OAuth callback: not this sign-in's callback address");
      return refuse(conn, http::status::not_found);
    }
    if (request.method() != http::verb::get) {
      log.out("Refused OAuth callback: method " + std::string(request.method_string()));
      return refuse(conn, http::status::method_not_allowed);
    }
    auto token = extract_token_from_url(target);
    if (!token) return refuse(conn, http::status::ok);
    log.out("Extracted authentication token");
    finished = true;  // later requests are not looked at, even while this answer is on its way
    error_code ignored;
    acceptor.close(ignored);
    respond(conn, http::status::ok, oauth_success_page(), [this, conn, token = std::move(*token)](error_code ec) {
      if (ec) log.err("Failed to send response: " + ec.message());
      close(conn);
      try {
        events.emit_all("oauth-token-received", Json(token));
      } catch (const std::exception& e) {
        log.err(std::string("Failed to emit oauth-token-received event: ") + e.what());
      }
      log.out("OAuth server completed successfully");
      shut_down();
    });
  }

  template <class Done>
  void respond(const ConnPtr& conn, http::status status, const std::string& page, Done done) {
    auto& res = conn->response;
    res.version(conn->parser.get().version());
    res.result(status);
    res.set(http::field::content_type, "text/html; charset=utf-8");
    if (status == http::status::method_not_allowed) res.set(http::field::allow, "GET");
    res.keep_alive(false);
    res.body() = page;
    res.prepare_payload();
    http::async_write(conn->socket, res, [done = std::move(done)](error_code ec, size_t) { done(ec); });
  }

  void on_deadline(std::chrono::milliseconds deadline) {
    if (finished) {
      // The token arrived and its answer is still being written: stop writing, deliver it anyway.
      shut_down();
      return;
    }
    finished = true;
    timed_out = true;
    shut_down();
    log.err("OAuth server timed out after " + describe_deadline(deadline));
  }

  void close(const ConnPtr& conn) {
    error_code ignored;
    conn->socket.shutdown(tcp::socket::shutdown_both, ignored);
    conn->socket.close(ignored);
  }

  // Releases the port and aborts every pending read, write and wait, so run() returns.
  void shut_down() {
    error_code ignored;
    acceptor.close(ignored);
    timer.cancel();
    retry_timer.cancel();
    for (auto& weak : connections)
      if (auto conn = weak.lock()) close(conn);
    connections.clear();
  }

  net::io_context io;
  tcp::acceptor acceptor;
  net::steady_timer timer;
  net::steady_timer retry_timer;
  EventEmitter& events;
  const std::string callback_path;
  const OAuthLog log;
  std::vector<std::weak_ptr<Connection>> connections;
  bool finished = false;
  bool timed_out = false;
};

OAuthServer::OAuthServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OAuthServer::~OAuthServer() = default;

Result<std::shared_ptr<OAuthServer>> OAuthServer::listen(const std::string& address, std::string callback_path,
                                                         EventEmitter& events, const OAuthLog& log) {
  auto endpoint = parse_address(address);
  if (!endpoint) return fail(endpoint.error());
  auto impl = std::make_unique<Impl>(events, std::move(callback_path), log);
  error_code ec;
  auto& acceptor = impl->acceptor;
  // Created close-on-exec from the start: a child spawned by another thread in the
  // meantime must not get it either.
  int fd = ::socket(endpoint->protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return fail("Failed to start server: " + error_code(errno, boost::system::system_category()).message());
  acceptor.assign(endpoint->protocol(), fd, ec);
  if (ec) ::close(fd);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(*endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return fail("Failed to start server: " + ec.message());
  log.out("OAuth server listening on " + address);
  return std::shared_ptr<OAuthServer>(new OAuthServer(std::move(impl)));
}

Result<void> OAuthServer::serve(std::chrono::milliseconds deadline) {
  Impl& s = *impl_;
  s.timer.expires_after(deadline);
  s.timer.async_wait([&s, deadline](error_code e) {
    if (!e) s.on_deadline(deadline);
  });
  s.accept();
  s.io.run();
  if (s.timed_out) return fail("OAuth flow timed out");
  return {};
}

void OAuthServer::cancel() {
  Impl* s = impl_.get();
  net::post(s->io, [s] {
    if (s->finished) return;
    s->finished = true;
    s->shut_down();
  });
}

Result<void> run_oauth_server(const std::string& address, const std::string& callback_path, EventEmitter& events,
                              std::chrono::milliseconds deadline, const OAuthLog& log) {
  auto server = OAuthServer::listen(address, callback_path, events, log);
  if (!server) return fail(server.error());
  return (*server)->serve(deadline);
}

}  // namespace tessel
