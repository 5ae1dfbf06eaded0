#pragma once
// The file write scope: a file directly inside one of the user's Downloads,
// Documents, Desktop or home folders, and nowhere else. Names starting with a dot are
// refused: in the home folder those are the shell's and other programs' start-up and
// settings files (".bashrc", ".profile", ".ssh").
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/result.h"

namespace tessel {

struct WriteScope {
  std::vector<std::filesystem::path> folders;  // as configured; resolved when checking
};

// Resolves `requested` (an absolute path, or a file:// URL) and answers the path to
// write if it lies directly inside one of the scope's folders. Symbolic links and
// ".." are resolved before the check, so neither can lead outside.
Result<std::filesystem::path> resolve_in_scope(const WriteScope& scope, std::string_view requested);

// Writes bytes to a path already accepted by resolve_in_scope, all or nothing: into a
// new file in the same folder, flushed to disk, then renamed over the target. A failed
// write leaves the old file as it was; a symbolic link planted at the target after the
// check is replaced, never followed. An existing file keeps its permission bits.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tessel
