#pragma once
// The command line and the environment's overrides, read into the shell's options.
#include <span>
#include <string>

#include "core/platform/shell.h"

namespace tessel {

// `args` without the program name. `dev_server_env` is TESSEL_DEV_SERVER ("1" turns the
// dev server on, like the flag). An unknown argument is an error naming it.
Result<LaunchOptions> parse_launch_options(std::span<const char* const> args, const char* dev_server_env);

}  // namespace tessel
