#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tessel {

// Where the agent's resources live, first match wins:
//   1. the folder named by TESSEL_RESOURCES_DIR, when set and non-empty;
//   2. "resources" beside the executable (the build folder);
//   3. "../lib/tessel-docs/resources" from the executable (the installed package:
//      /usr/bin/tessel-docs and /usr/lib/tessel-docs/resources, under any root);
//   4. otherwise "resources" beside the executable, so a missing file is named there.
// `executable` is the real path of the running binary (symlinks resolved).
std::filesystem::path resolve_resources_dir(const std::optional<std::string>& env_value,
                                            const std::filesystem::path& executable);

}  // namespace tessel
