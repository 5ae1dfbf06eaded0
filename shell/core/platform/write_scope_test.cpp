/*
 * Tests resolve_in_scope and write_file_atomic against a throw-away tree under /tmp that each test
 * builds and then removes. The fixture creates home folders, a folder outside them, and two
 * symlinks inside Documents that point outside it. It then lists the allowed folders, one of which
 * is never created. The first test runs a table of plain paths, file URLs and percent-encoded
 * paths through resolve_in_scope. The others check three things about writing to a resolved path:
 * it replaces a link rather than following it, it keeps the file's permissions, and a failed
 * rename leaves no temporary file.
 */
#include "core/platform/write_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace tessel {
namespace {

namespace fs = std::filesystem;

struct ScopeFixture : ::testing::Test {
  fs::path root;
  WriteScope scope;
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-scope-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "home/Documents/sub");
    fs::create_directories(root / "home/Downloads");
    fs::create_directories(root / "outside");
    fs::create_symlink(root / "outside", root / "home/Documents/escape");
    fs::create_symlink(root / "outside/target.txt", root / "home/Documents/link.txt");
    // Desktop-missing is never created, so every case below runs with a listed folder that does
    // not exist, and home is listed beside its own subfolders.
    scope.folders = {root / "home/Downloads", root / "home/Documents", root / "home/Desktop-missing", root / "home"};
  }
  void TearDown() override { fs::remove_all(root); }
};

TEST_F(ScopeFixture, OnlyFilesDirectlyInsideTheFoldersAreWritable) {
  const std::string r = root.string();
  struct Case {
    std::string path;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {r + "/home/Documents/notes.md", true},
      {r + "/home/Downloads/export.zip", true},
      {r + "/home/top.txt", true},
      {"file://" + r + "/home/Documents/with%20space.md", true},
      {r + "/home/Documents/sub/deep.md", false},
      {r + "/home/Documents/../../outside/x.md", false},
      {r + "/home/Documents/sub/../ok.md", true},
      {r + "/home/Documents/escape/x.md", false},
      {r + "/home/Documents/link.txt", false},
      {"file://" + r + "/home/Documents/%2e%2e/%2e%2e/outside/x.md", false},
      {r + "/home/Documents/%2e%2e", true},  // a literal file name, not a parent
      {r + "/outside/x.md", false},
      {"relative.md", false},
      {r + "/home/Documents/", false},
      {r + "/home/Documents/..", false},
      {r + "/home/.bashrc", false},
      {r + "/home/.profile", false},
      {r + "/home/Documents/.hidden.md", false},
      {"file://" + r + "/home/%2Essh", false},
      {r + "/home/not.hidden", true},
  };
  for (const auto& c : cases) {
    auto res = resolve_in_scope(scope, c.path);
    EXPECT_EQ(res.ok(), c.allowed) << c.path << (res.ok() ? "" : " -> " + res.error());
  }
  auto ok = resolve_in_scope(scope, "file://" + r + "/home/Documents/with%20space.md");
  ASSERT_TRUE(ok.ok());
  // The URL's %20 is decoded, so the resolved path holds a real space.
  EXPECT_EQ(ok.value(), root / "home/Documents/with space.md");
}

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(ScopeFixture, WriteReplacesALinkPlantedAfterTheCheckWithoutFollowingIt) {
  auto target = resolve_in_scope(scope, (root / "home/Documents/plain.txt").string());
  ASSERT_TRUE(target.ok());
  // The link is planted after the check and points outside the scope; the write must replace the
  // link itself with a regular file, so the outside target never comes into existence.
  fs::create_symlink(root / "outside/planted.txt", target.value());
  ASSERT_TRUE(write_file_atomic(target.value(), "data").ok());
  EXPECT_FALSE(fs::exists(root / "outside/planted.txt"));
  EXPECT_FALSE(fs::is_symlink(target.value()));
  EXPECT_EQ(read(target.value()), "data");
}

TEST_F(ScopeFixture, AtomicWriteKeepsPermissionsAndLeavesNothingBehindOnFailure) {
  const fs::path docs = root / "home/Documents";
  std::ofstream(docs / "private.md") << "old";
  fs::permissions(docs / "private.md", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_file_atomic(docs / "private.md", "new").ok());
  EXPECT_EQ(read(docs / "private.md"), "new");
  EXPECT_EQ(fs::status(docs / "private.md").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The rename onto a folder fails: the folder is untouched and no temporary file stays.
  auto failed = write_file_atomic(docs / "sub", "x");
  ASSERT_FALSE(failed.ok());
  // rfind(prefix, 0) == 0 checks that the error text begins with "Failed to write <path>: ".
  EXPECT_EQ(failed.error().rfind("Failed to write " + (docs / "sub").string() + ": ", 0), 0u) << failed.error();
  EXPECT_TRUE(fs::is_directory(docs / "sub"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(docs)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // Only the fixture's entries and the rewritten file remain; a temporary left behind by either
  // write would appear as a fifth name.
  EXPECT_EQ(names, (std::vector<std::string>{"escape", "link.txt", "private.md", "sub"}));
}

}  // namespace
}  // namespace tessel
