/*
 * Table tests for parse_launch_options: which flags set which fields, how the environment override
 * behaves, and the exact error text for arguments it refuses.
 */
#include "core/platform/launch_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessel {
namespace {

namespace fs = std::filesystem;

TEST(LaunchOptions, ReadsFlagsAndTheDevServerOverride) {
  struct Case {
    std::vector<const char*> args;
    const char* dev_env;
    bool automation, dev_server;
    std::optional<fs::path> profile;
  };
  const std::vector<Case> cases = {
      {{}, nullptr, false, false, std::nullopt},
      {{"--automation", "--dev-server"}, nullptr, true, true, std::nullopt},
      {{"--profile", "/tmp/p"}, nullptr, false, false, fs::path("/tmp/p")},
      {{"--profile", "rel"}, nullptr, false, false, fs::absolute("rel")},
      {{}, "1", false, true, std::nullopt},
      {{}, "0", false, false, std::nullopt},
      {{}, "", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_launch_options(c.args, c.dev_env);
    // The ASSERT stops the row before the -> accesses, which would be invalid on an error result.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->automation, c.automation);
    EXPECT_EQ(r->dev_server, c.dev_server);
    EXPECT_EQ(r->profile, c.profile);
  }
}

TEST(LaunchOptions, RefusesWhatItDoesNotKnowNamingIt) {
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"--verbose"}, "unknown argument --verbose"},
      {{"--automation", "file.md"}, "unknown argument file.md"},
      {{"--profile"}, "unknown argument --profile"},  // the folder is missing
  };
  for (const auto& [args, error] : cases) {
    // The environment is "1" here to show that a bad argument fails even when the override would
    // otherwise apply.
    auto r = parse_launch_options(args, "1");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), error);
  }
}

}  // namespace
}  // namespace tessel
