#pragma once
// The web view's data and cache folders hold the local documents, the chat history
// and the session token. WebKit creates them with the process umask (0755, files
// 0644), which lets every other user of the machine read them.
#include <filesystem>

#include "core/util/result.h"

namespace tessel {

// Creates `folder` (missing parents too) with mode 0700, or tightens an existing one
// of this user to 0700; then takes group and other access away from everything
// already inside it. Links inside are left alone and not followed. Fails on a folder
// of another user or a file in its place; a failure inside the walk is reported after
// the rest was done.
Result<void> make_private_folder(const std::filesystem::path& folder);

}  // namespace tessel
