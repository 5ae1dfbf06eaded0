/*
 * Test helpers for the sign-in flow. RecordingEmitter collects emitted events under a mutex and
 * wakes waiters. CapturedLog hands out an OAuthLog whose two callbacks append to separate
 * standard-output and error lists. http_request and open_and_send talk to the loopback callback
 * server over real TCP. The waiting calls block on a condition variable up to a limit and then
 * return whatever has arrived, so callers must check the count or result themselves.
 */
#pragma once
// Shared by the sign-in tests: a recording event emitter, captured log lines and a
// small real HTTP client (Boost.Beast) for the loopback server.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/oauth/oauth_log.h"
#include "core/util/events.h"

namespace tessel::testing_oauth {

using namespace std::chrono_literals;

class RecordingEmitter : public EventEmitter {
 public:
  void emit_all(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(event, payload);
    cv_.notify_all();
  }
  // Returns all events once at least count have arrived, or when limit passes, whichever comes
  // first. After a timeout the list may be shorter than count.
  std::vector<std::pair<std::string, Json>> wait_for(size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    return events_;
  }
  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard lock(mu_);
    return events_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, Json>> events_;
};

class CapturedLog {
 public:
  // Both callbacks capture this, so the CapturedLog must outlive every flow that logs through the
  // returned sink.
  OAuthLog sink() {
    return {[this](const std::string& l) { add(out_, l); }, [this](const std::string& l) { add(err_, l); }};
  }
  std::vector<std::string> out() { return copy(out_); }
  std::vector<std::string> err() { return copy(err_); }
  // Returns true once any standard-output line begins with prefix, since rfind at position 0 is a
  // prefix test. Returns false if no such line appears within limit.
  bool wait_out(const std::string& prefix, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] {
      for (const auto& l : out_)
        if (l.rfind(prefix, 0) == 0) return true;
      return false;
    });
  }

 private:
  // Both lists share one mutex and one condition variable, so a write to either list wakes
  // wait_out, which then rechecks its condition.
  void add(std::vector<std::string>& v, const std::string& l) {
    std::lock_guard lock(mu_);
    v.push_back(l);
    cv_.notify_all();
  }
  std::vector<std::string> copy(const std::vector<std::string>& v) {
    std::lock_guard lock(mu_);
    return v;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> out_, err_;
};

struct HttpAnswer {
  unsigned status = 0;
  std::string content_type;
  std::string body;
};

// One request on a fresh connection; none when the connection or exchange fails.
inline std::optional<HttpAnswer> http_request(uint16_t port, const std::string& target,
                                              boost::beast::http::verb method = boost::beast::http::verb::get,
                                              const std::string& cookie = "") {
  namespace net = boost::asio;
  namespace http = boost::beast::http;
  try {
    net::io_context io;
    net::ip::tcp::socket socket(io);
    socket.connect({net::ip::address_v4::loopback(), port});
    // Version 11 means HTTP/1.1, which is why the Host header is set on the next line.
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    if (!cookie.empty()) req.set(http::field::cookie, cookie);
    http::write(socket, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    // Reads one complete response. A non-2xx status is still returned as an answer; only
    // connection, write or parse errors throw.
    http::read(socket, buffer, res);
    return HttpAnswer{res.result_int(), std::string(res[http::field::content_type]), res.body()};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A raw connection that sends `bytes` (maybe nothing) and then stays open.
inline boost::asio::ip::tcp::socket open_and_send(boost::asio::io_context& io, uint16_t port,
                                                  const std::string& bytes) {
  boost::asio::ip::tcp::socket s(io);
  // Unlike http_request, a connection failure here throws to the caller. The socket is bound to
  // io, which must outlive it.
  s.connect({boost::asio::ip::address_v4::loopback(), port});
  if (!bytes.empty()) boost::asio::write(s, boost::asio::buffer(bytes));
  return s;
}

}  // namespace tessel::testing_oauth
