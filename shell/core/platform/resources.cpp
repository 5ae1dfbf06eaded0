/*
 * Returns a non-empty environment value as given without checking it. Otherwise it returns the
 * first of the build and installed layouts that is a directory, falling back to the build path.
 */
#include "core/platform/resources.h"

namespace tessel {

std::filesystem::path resolve_resources_dir(const std::optional<std::string>& env_value,
                                            const std::filesystem::path& executable) {
  if (env_value && !env_value->empty()) return std::filesystem::path(*env_value);
  const auto beside = executable.parent_path() / "resources";
  const auto installed = executable.parent_path().parent_path() / "lib" / "tessel-docs" / "resources";
  // With the error_code overloads, a path that cannot be examined counts as absent instead of
  // throwing.
  std::error_code ec;
  if (std::filesystem::is_directory(beside, ec)) return beside;
  if (std::filesystem::is_directory(installed, ec)) return installed;
  return beside;
}

}  // namespace tessel
