#include "core/platform/resources.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Root {
  Root() {
    char tmpl[] = "/tmp/tessel-resources-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~Root() { fs::remove_all(path); }
  fs::path path;
};

}  // namespace

// The same binary runs from the build folder, from an installed package and from a
// package unpacked under another root; each layout must find its own resources.
TEST(ResourcesDir, PicksTheLayoutThatExists) {
  struct Case {
    const char* name;
    bool beside, installed;
    const char* env;
    const char* want;  // relative to the root; "env" for the variable's value
  };
  const Case cases[] = {
      {"build folder", true, false, nullptr, "build/resources"},
      {"build folder wins over an installed copy", true, true, nullptr, "build/resources"},
      {"installed under a prefix", false, true, nullptr, "lib/tessel-docs/resources"},
      {"neither: named beside the binary", false, false, nullptr, "build/resources"},
      {"variable wins", true, true, "/elsewhere/res", "env"},
      {"empty variable is ignored", false, true, "", "lib/tessel-docs/resources"},
  };
  for (const auto& c : cases) {
    Root root;
    // build/ stands in for both bin/ and the build folder's app/ directory.
    fs::path exe = root.path / "build" / "tessel-docs";
    fs::create_directories(exe.parent_path());
    if (c.beside) fs::create_directories(root.path / "build/resources");
    if (c.installed) fs::create_directories(root.path / "lib/tessel-docs/resources");
    auto env = c.env ? std::optional<std::string>(c.env) : std::nullopt;
    fs::path want = std::string(c.want) == "env" ? fs::path(c.env) : root.path / c.want;
    EXPECT_EQ(tessel::resolve_resources_dir(env, exe), want) << c.name;
  }
}

TEST(ResourcesDir, AFileNamedResourcesIsNotTheFolder) {
  Root root;
  fs::create_directories(root.path / "bin");
  fs::create_directories(root.path / "lib/tessel-docs/resources");
  { std::ofstream(root.path / "bin/resources") << "x"; }
  EXPECT_EQ(tessel::resolve_resources_dir(std::nullopt, root.path / "bin/tessel-docs"),
            root.path / "lib/tessel-docs/resources");
}
