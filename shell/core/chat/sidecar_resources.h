#pragma once
// Where the three outside components of the agent sidecar live in the resources.
#include <string>

#include "core/util/app_handle.h"
#include "core/util/result.h"

namespace tessel {

// "arm64" on 64-bit Arm, "x64" on x86-64.
const char* sidecar_arch_name();

// The script that fills the resources folder, named in the "Run: ..." error texts.
inline constexpr const char* kPrepareResourcesScript = "shell/scripts/prepare-resources";

// Absolute paths inside the resources folder. They fail only when the folder itself
// is unknown; whether the file exists is the caller's check.
Result<std::string> get_node_path(const AppHandle& app);
Result<std::string> get_sidecar_path(const AppHandle& app);
Result<std::string> get_claude_cli_path(const AppHandle& app);

}  // namespace tessel
