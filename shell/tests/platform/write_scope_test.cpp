/*
 * Tests write-scope path checks, the symlink-refusing writer and the link-opening filter. The
 * fixture builds a fresh mkdtemp tree with two symlinks from Documents to an outside folder, plus
 * a scope of four folders, and removes the tree after each test.
 */
#include "core/platform/write_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/bridge/builtins.h"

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
    // The list includes a folder that is never created and home itself, which is also the parent
    // of the other two.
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
  };
  for (const auto& c : cases) {
    auto res = resolve_in_scope(scope, c.path);
    EXPECT_EQ(res.ok(), c.allowed) << c.path << (res.ok() ? "" : " -> " + res.error());
  }
  // The resolved value is the decoded local path: with%20space.md becomes "with space.md".
  auto ok = resolve_in_scope(scope, "file://" + r + "/home/Documents/with%20space.md");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value(), root / "home/Documents/with space.md");
}

// The target is checked while it does not exist, then a symlink is planted there. The no-follow
// write must fail without creating the outside file, and must succeed once the link is removed.
TEST_F(ScopeFixture, WriteRefusesALinkPlantedAfterTheCheck) {
  auto target = resolve_in_scope(scope, (root / "home/Documents/plain.txt").string());
  ASSERT_TRUE(target.ok());
  fs::create_symlink(root / "outside/planted.txt", target.value());
  EXPECT_FALSE(write_file_no_follow(target.value(), "data").ok());
  EXPECT_FALSE(fs::exists(root / "outside/planted.txt"));
  fs::remove(target.value());
  ASSERT_TRUE(write_file_no_follow(target.value(), "data").ok());
  std::ifstream in(target.value());
  std::string body((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(body, "data");
}

// Only lowercase http, https, mailto and tel with a real-looking target pass. Bare schemes,
// "mailto:a", uppercase schemes, a hyphen-led host and other schemes are refused.
TEST(LinkOpenPattern, Table) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://example.com", true}, {"http://a.b/c", true},      {"mailto:someone@example.com", true},
      {"tel:12345", true},           {"mailto:", false},           {"mailto:a", false},
      {"file:///etc/passwd", false}, {"ftp://host/file", false},   {"https://", false},
      {"javascript:alert(1)", false}, {"HTTPS://EXAMPLE.COM", false}, {"https://-bad.com", false},
  };
  for (auto [url, allowed] : cases) EXPECT_EQ(link_open_allowed(url), allowed) << url;
}

}  // namespace
}  // namespace tessel
