#include "core/platform/resources.h"

namespace tessel {

std::filesystem::path resolve_resources_dir(const std::optional<std::string>& env_value,
                                            const std::filesystem::path& executable) {
  if (env_value && !env_value->empty()) return std::filesystem::path(*env_value);
  return executable.parent_path() / "resources";
}

}  // namespace tessel
