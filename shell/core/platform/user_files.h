#pragma once
// Small files of the app under $XDG_CONFIG_HOME/tessel-docs/ (~/.config when unset):
// the settings, and the agent's key when the user agreed to keep it there because no
// keyring answered. Both are readable by the user only.
#include <filesystem>
#include <optional>
#include <string>

#include "core/util/result.h"

namespace tessel {

std::filesystem::path app_config_dir();

// Reads a whole file; nullopt when there is none.
Result<std::optional<std::string>> read_user_file(const std::filesystem::path& path);

// Writes a whole file, all or nothing, mode 0600 in a folder of mode 0700. A file or
// link someone else planted at the path is replaced, never followed or reused.
Result<void> write_user_file(const std::filesystem::path& path, const std::string& bytes);

// Removing what is not there succeeds.
Result<void> remove_user_file(const std::filesystem::path& path);

}  // namespace tessel
