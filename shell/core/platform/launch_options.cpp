/*
 * Reads the arguments left to right into LaunchOptions and turns a relative --profile into an
 * absolute path against the current directory.
 */
#include "core/platform/launch_options.h"

#include <string_view>

namespace tessel {

Result<LaunchOptions> parse_launch_options(std::span<const char* const> args, const char* dev_server_env) {
  LaunchOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A --profile at the end, with no folder after it, fails this test and falls through to the
    // unknown-argument error.
    if (arg == "--automation") options.automation = true;
    else if (arg == "--profile" && i + 1 < args.size()) options.profile = std::filesystem::absolute(args[++i]);
    else if (arg == "--dev-server") options.dev_server = true;
    else return fail("unknown argument " + std::string(arg));
  }
  // Only exactly "1" counts, so "0" or "" do not turn the dev server on.
  if (dev_server_env && std::string_view(dev_server_env) == "1") options.dev_server = true;
  return options;
}

}  // namespace tessel
