#pragma once
// The file write scope: a file directly inside one of the user's Downloads,
// Documents, Desktop or home folders, and nowhere else. Names starting with a dot are
// refused: in the home folder those are the shell's and other programs' start-up and
// settings files (".bashrc", ".profile", ".ssh").
#include <filesystem>
#include <mutex>
#include <optional>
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

// Paths the user picked in a save dialog. Each may be written once, wherever the user
// chose to put it (a sub-folder of Downloads, a project folder): the choice in the
// native dialog is the permission, and it covers that one path and the write that
// follows, nothing else.
class SaveGrants {
 public:
  void grant(std::string_view path);
  // The path to write when `requested` is a granted path (resolved the same way as
  // resolve_in_scope, so a link or ".." cannot stand in for it); the grant is used up.
  std::optional<std::filesystem::path> take(std::string_view requested);

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> granted_;
};

// Writes bytes to a path already accepted by resolve_in_scope, all or nothing: into a
// new file in the same folder, flushed to disk, then renamed over the target. A failed
// write leaves the old file as it was; a symbolic link planted at the target after the
// check is replaced, never followed. An existing file keeps its permission bits.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tessel
