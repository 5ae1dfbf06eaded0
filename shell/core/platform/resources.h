#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tessel {

// The folder named by TESSEL_RESOURCES_DIR when set and non-empty, else
// "resources" beside the executable.
std::filesystem::path resolve_resources_dir(const std::optional<std::string>& env_value,
                                            const std::filesystem::path& executable);

}  // namespace tessel
