#include "core/platform/write_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "core/assets/asset_server.h"

namespace tessel {

namespace fs = std::filesystem;

Result<fs::path> resolve_in_scope(const WriteScope& scope, std::string_view requested) {
  std::string raw(requested);
  // Only a file URL is percent-decoded; a plain path is taken literally, so a name
  // like "%2e%2e" is just a file name.
  if (raw.rfind("file://", 0) == 0) raw = assets::percent_decode_lossy(raw.substr(7));
  if (raw.find('\0') != std::string::npos) return fail("Path contains a NUL character: not allowed");
  fs::path p(raw);
  if (!p.is_absolute()) return fail("Path must be absolute: " + raw);
  const fs::path name = p.filename();
  if (name.empty() || name == "." || name == "..") return fail("Path does not name a file: " + raw);
  if (name.string()[0] == '.') return fail("Path not allowed by the file write scope: " + raw + " names a hidden file");

  std::error_code ec;
  fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
  if (ec) return fail("Cannot resolve " + raw + ": " + ec.message());
  fs::path target = parent / name;
  // The write never follows a link at the last component (O_NOFOLLOW), so one there,
  // dangling or not, is refused up front rather than failing later.
  if (fs::is_symlink(fs::symlink_status(target, ec)))
    return fail("Path not allowed by the file write scope: " + raw + " is a symbolic link");
  for (const auto& folder : scope.folders) {
    if (folder.empty()) continue;
    fs::path f = fs::weakly_canonical(folder, ec);
    if (!ec && f == parent) return target;
  }
  return fail("Path not allowed by the file write scope: " + raw);
}

namespace {

// An absolute path with its folder resolved, or nothing when it cannot name a file
// we may write (relative, NUL, no file name, a symbolic link at the last component).
std::optional<fs::path> resolved_file(std::string_view requested) {
  std::string raw(requested);
  if (raw.find('\0') != std::string::npos) return std::nullopt;
  fs::path p(raw);
  const fs::path name = p.filename();
  if (!p.is_absolute() || name.empty() || name == "." || name == "..") return std::nullopt;
  std::error_code ec;
  fs::path parent = fs::weakly_canonical(p.parent_path(), ec);
  if (ec) return std::nullopt;
  fs::path target = parent / name;
  if (fs::is_symlink(fs::symlink_status(target, ec))) return std::nullopt;
  return target;
}

// A dialog answered long ago and never written to should not keep its grant forever.
constexpr size_t kMaxGrants = 8;

}  // namespace

void SaveGrants::grant(std::string_view path) {
  auto target = resolved_file(path);
  if (!target) return;
  std::lock_guard lock(mutex_);
  granted_.push_back(*target);
  if (granted_.size() > kMaxGrants) granted_.erase(granted_.begin());
}

std::optional<fs::path> SaveGrants::take(std::string_view requested) {
  auto target = resolved_file(requested);
  if (!target) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (auto it = granted_.begin(); it != granted_.end(); ++it) {
    if (*it == *target) {
      granted_.erase(it);
      return target;
    }
  }
  return std::nullopt;
}

namespace {

// A fresh file beside `target`, created exclusively (never an existing file or link).
Result<std::pair<int, fs::path>> create_temp_beside(const fs::path& target, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                                           "-" + std::to_string(counter++) + "-" + std::to_string(rd()));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::make_pair(fd, tmp);
    if (errno != EEXIST) return fail("Failed to write " + target.string() + ": " + std::strerror(errno));
  }
  return fail("Failed to write " + target.string() + ": could not create a temporary file");
}

}  // namespace

Result<void> write_file_atomic(const fs::path& path, std::string_view bytes) {
  struct stat existing {};
  const bool keep_mode = ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  auto created = create_temp_beside(path, 0644);
  if (!created) return fail(created.error());
  auto [fd, tmp] = created.value();
  auto abandon = [&, fd = fd, tmp = tmp](const std::string& why) -> Result<void> {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return fail("Failed to write " + path.string() + ": " + why);
  };
  if (keep_mode && ::fchmod(fd, existing.st_mode & 07777) != 0) return abandon(std::strerror(errno));
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(std::strerror(errno));
    }
    off += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(std::strerror(errno));
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) {
    std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return fail("Failed to write " + path.string() + ": " + why);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(tmp.c_str());
    return fail("Failed to write " + path.string() + ": " + why);
  }
  return {};
}

}  // namespace tessel
