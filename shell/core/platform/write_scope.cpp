#include "core/platform/write_scope.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

Result<void> write_file_no_follow(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail("Failed to write " + path.string() + ": " + std::strerror(errno));
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = std::strerror(errno);
      ::close(fd);
      return fail("Failed to write " + path.string() + ": " + err);
    }
    off += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return fail("Failed to write " + path.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace tessel
