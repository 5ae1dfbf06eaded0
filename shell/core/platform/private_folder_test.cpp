/*
 * Runs make_private_folder inside a fresh temporary folder for each test, set to 0755 so any
 * unwanted change to it would show. The tests cover creating missing folders, tightening an
 * existing tree without following links, and refusing a file, a relative path or another user's
 * folder.
 */
#include "core/platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace tessel {
namespace {

namespace fs = std::filesystem;

// lstat reports a link's own mode. The tests call it only on real files and folders, or on a
// link's target by its own path.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

struct PrivateFolder : ::testing::Test {
  fs::path root;
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-private-XXXXXX";
    // mkdtemp makes the folder 0700, so it is opened to 0755 to check later that it is left
    // unchanged.
    root = ::mkdtemp(tmpl);
    ::chmod(root.c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(root); }
};

TEST_F(PrivateFolder, CreatesMissingFoldersForTheOwnerAlone) {
  // WebKit would create these with the umask: 0755.
  mode_t old = ::umask(022);
  auto data = root / "share/tessel-docs";
  auto r = make_private_folder(data);
  ::umask(old);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(root / "share"), 0700u);
  EXPECT_EQ(mode_of(root), 0755u) << "folders that existed before are not the shell's to change";
  // A second run on a folder that is already private must succeed, so the call can be made on
  // every start.
  EXPECT_TRUE(make_private_folder(data).ok()) << "and again, when it exists";
}

// The modes are set explicitly because the umask may have made the files narrower than the 0644
// and 0666 being simulated.
TEST_F(PrivateFolder, TightensAFolderLeftByAnEarlierVersionAndWhatIsInside) {
  auto data = root / "tessel-docs";
  fs::create_directories(data / "storage/IndexedDB");
  std::ofstream(data / "storage/IndexedDB/documents.sqlite3") << "local documents";
  std::ofstream(data / "cookies.sqlite") << "session";
  ::chmod(data.c_str(), 0755);
  ::chmod((data / "storage").c_str(), 0775);
  ::chmod((data / "storage/IndexedDB/documents.sqlite3").c_str(), 0644);
  ::chmod((data / "cookies.sqlite").c_str(), 0666);
  // A link inside points out of the folder: what it points to is not ours to change.
  std::ofstream(root / "elsewhere.txt") << "x";
  ::chmod((root / "elsewhere.txt").c_str(), 0644);
  // The link's target sits outside the folder at 0644, and it must still be 0644 afterwards.
  fs::create_symlink(root / "elsewhere.txt", data / "link");

  auto r = make_private_folder(data);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "storage"), 0700u);
  EXPECT_EQ(mode_of(data / "storage/IndexedDB/documents.sqlite3"), 0600u);
  EXPECT_EQ(mode_of(data / "cookies.sqlite"), 0600u);
  EXPECT_EQ(mode_of(root / "elsewhere.txt"), 0644u);
}

TEST_F(PrivateFolder, RefusesWhatIsNotAFolderOfThisUser) {
  std::ofstream(root / "file") << "x";
  auto r = make_private_folder(root / "file");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("is not a folder"), std::string::npos) << r.error();
  // A relative path is refused before anything touches the disk.
  EXPECT_FALSE(make_private_folder("relative/folder").ok());
  // Only root can give a folder to another owner, so elsewhere this part is skipped.
  if (::geteuid() == 0) {
    // Root can hand a folder to someone else and check that it is refused.
    fs::create_directory(root / "theirs");
    ASSERT_EQ(::chown((root / "theirs").c_str(), 65534, 65534), 0);
    mode_t before = mode_of(root / "theirs");
    auto theirs = make_private_folder(root / "theirs");
    ASSERT_FALSE(theirs.ok());
    EXPECT_NE(theirs.error().find("belongs to another user"), std::string::npos);
    // Ownership is checked before any chmod, so a refused folder keeps its mode.
    EXPECT_EQ(mode_of(root / "theirs"), before);
  }
}

}  // namespace
}  // namespace tessel
