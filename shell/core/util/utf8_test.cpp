/*
 * Table tests that the strict check and the lossy repair agree on each input, and that the
 * repair's output always passes the check, plus percent-encoding round trips.
 */
#include "core/util/utf8.h"

#include <gtest/gtest.h>

#include "core/util/percent.h"

namespace tessel {
namespace {

TEST(Utf8, StrictCheckAndLossyRepairAgree) {
  struct Case {
    std::string in;
    bool valid;
    std::string lossy;
  };
  const std::string R = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"plain ascii text longer than eight", true, "plain ascii text longer than eight"},
      {"caf\xC3\xA9", true, "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", false, R + R},                  // overlong
      {"\xED\xA0\x80", false, R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", false, R + R + R + R},  // above U+10FFFF
      {"a\xE2\x82", false, "a" + R},               // cut short
      {"\xFF", false, R},
      {"x\x80y", false, "x" + R + "y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << testing::PrintToString(c.in);
    EXPECT_EQ(to_valid_utf8_lossy(c.in), c.lossy) << testing::PrintToString(c.in);
    // Whatever the input, each repaired string must pass the strict check.
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8_lossy(c.in)));
  }
}

TEST(Percent, EncodeDecodeRoundTrip) {
  EXPECT_EQ(percent_encode_component("a b/c?d=é~"), "a%20b%2Fc%3Fd%3D%C3%A9~");
  // "+" is not turned into a space here, and "%zz" and a trailing "%" are left as written.
  EXPECT_EQ(percent_decode("a%20b+c%2f%zz%"), "a b+c/%zz%");
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  // Every byte value from 0 to 255 must survive encoding and then decoding unchanged.
  EXPECT_EQ(percent_decode(percent_encode_component(all)), all);
}

}  // namespace
}  // namespace tessel
