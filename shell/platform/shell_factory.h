#pragma once
// The platform pieces start-up creates, defined by the one adapter the build links
// (shell/CMakeLists.txt picks it by target system).
#include <memory>

#include "core/assets/asset_table.h"
#include "core/platform/keyring.h"
#include "core/platform/shell.h"
#include "core/platform/shell_config.h"

namespace tessel {

std::unique_ptr<Shell> make_shell(ShellConfig config, LaunchOptions options, assets::AssetTable assets);
// The desktop's keyring, for secrets that must outlive the process.
std::unique_ptr<Keyring> make_keyring();

}  // namespace tessel
