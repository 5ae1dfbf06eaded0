/*
 * Tests the port search with fake probes for its attempt count, range and first-success rule, and
 * with the real probe on a live socket.
 */
#include "core/oauth/port_finder.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tessel {
namespace {

TEST(FindAvailablePort, GivesUpAfterTenDrawsFromTheDynamicRange) {
  std::vector<uint16_t> tried;
  // The probe always refuses, so every one of the 10 draws is recorded.
  auto r = find_available_port([&](uint16_t p) {
    tried.push_back(p);
    return false;
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not find available port after 10 attempts");
  ASSERT_EQ(tried.size(), 10u);
  for (auto p : tried) {
    EXPECT_GE(p, 49152);
    EXPECT_LT(p, 65535);
  }
}

TEST(FindAvailablePort, ReturnsTheFirstPortThatCanBeListenedOn) {
  int calls = 0;
  uint16_t third = 0;
  auto r = find_available_port([&](uint16_t p) {
    if (++calls == 3) third = p;
    // Succeeds only on the third call; the result must be that third port, not an earlier or later
    // one.
    return calls == 3;
  });
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, third);
}

TEST(FindAvailablePort, RealProbeSeesATakenPortAndReleasesAFreeOne) {
  auto port = find_available_port();
  ASSERT_TRUE(port.ok()) << port.error();
  EXPECT_TRUE(can_listen_on_loopback(*port));  // the probe closed its listener again
  boost::asio::io_context io;
  // The holder listens on the port, so the real probe must now fail there.
  boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::address_v4::loopback(), *port});
  EXPECT_FALSE(can_listen_on_loopback(*port));
}

}  // namespace
}  // namespace tessel
