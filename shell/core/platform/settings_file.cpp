#include "core/platform/settings_file.h"

#include <mutex>

#include "core/platform/user_files.h"

namespace tessel {

namespace {
std::mutex& settings_lock() {
  static std::mutex mu;
  return mu;
}

Json parse_settings(const std::filesystem::path& path) {
  auto text = read_user_file(path);
  if (!text || !text.value()) return Json::object();
  Json j = Json::parse(*text.value(), nullptr, false);
  return j.is_object() ? j : Json::object();
}
}  // namespace

Json read_settings_file(const std::filesystem::path& path) {
  std::lock_guard lock(settings_lock());
  return parse_settings(path);
}

Result<void> update_settings_file(const std::filesystem::path& path, const std::function<void(Json&)>& change) {
  std::lock_guard lock(settings_lock());
  Json s = parse_settings(path);
  change(s);
  return write_user_file(path, s.dump(2) + "\n");
}

}  // namespace tessel
