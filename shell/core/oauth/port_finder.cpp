/*
 * Tests a port by opening a real loopback listener, then draws random ports from the dynamic range
 * until one passes the probe.
 */
#include "core/oauth/port_finder.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <random>

namespace tessel {

bool can_listen_on_loopback(uint16_t port) {
  namespace net = boost::asio;
  net::io_context io;
  net::ip::tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  acceptor.open(net::ip::tcp::v4(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind({net::ip::address_v4::loopback(), port}, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  // The acceptor is destroyed on return, which releases the port again.
  return !ec;
}

Result<uint16_t> find_available_port(const PortProbe& probe) {
  // thread_local: each thread seeds its own generator once and shares no state.
  thread_local std::mt19937 rng{std::random_device{}()};
  // Both bounds are inclusive, so 65535 is never drawn.
  std::uniform_int_distribution<int> dist(49152, 65534);
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto port = static_cast<uint16_t>(dist(rng));
    if (probe(port)) return port;
  }
  return fail("Could not find available port after 10 attempts");
}

}  // namespace tessel
