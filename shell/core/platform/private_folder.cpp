/*
 * Makes a folder private to the effective user in two phases. First it ensures the folder exists,
 * is a directory the user owns, and has mode 0700, stopping at the first failure. Then it walks
 * everything beneath and strips group and other bits, carrying on past failures and returning only
 * the first one.
 */
#include "core/platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tessel {

namespace {

namespace fs = std::filesystem;

std::string why(const fs::path& p, int err) { return p.string() + ": " + std::strerror(err); }

// mkdir -p with 0700 for every folder it has to create.
Result<void> create_with_parents(const fs::path& folder) {
  // The path is built up one component at a time from the root. EEXIST is accepted, so parents
  // that already exist keep their modes and only newly made folders get 0700.
  fs::path at;
  for (const auto& part : folder) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return fail("could not create " + why(at, errno));
  }
  return {};
}

}  // namespace

Result<void> make_private_folder(const fs::path& folder) {
  if (!folder.is_absolute()) return fail("not an absolute folder: " + folder.string());
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(why(folder, errno));
    if (auto made = create_with_parents(folder); !made) return made;
    if (::stat(folder.c_str(), &st) != 0) return fail(why(folder, errno));
  }
  if (!S_ISDIR(st.st_mode)) return fail(folder.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) return fail(folder.string() + " belongs to another user");
  // Masking with 07777 compares the special bits too, so a setgid or sticky bit also leads to a
  // chmod to exactly 0700.
  if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return fail(why(folder, errno));

  std::string first_error;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    struct stat entry {};
    // lstat and the skip keep links from being changed. The iterator does not descend through
    // directory links by default.
    if (::lstat(it->path().c_str(), &entry) != 0 || S_ISLNK(entry.st_mode)) continue;
    mode_t open_to_others = entry.st_mode & 077;
    // Keeping 07700 clears only the group and other bits, so 0666 becomes 0600 and 0775 becomes
    // 0700.
    if (open_to_others && ::chmod(it->path().c_str(), entry.st_mode & 07700) != 0 && first_error.empty())
      first_error = "could not restrict " + why(it->path(), errno);
  }
  // A walk error is reported only when no chmod error came first.
  if (ec && first_error.empty()) first_error = "could not walk " + folder.string() + ": " + ec.message();
  if (!first_error.empty()) return fail(first_error);
  return {};
}

}  // namespace tessel
