/*
 * Checks the order of choose_acceleration's decisions, whether it called the renderer callback in
 * each case, and that every choice has a reason. Also checks that has_render_node counts only
 * renderD* entries, using a temporary folder.
 */
#include "core/platform/acceleration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace tessel {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  const char* env;
  bool render_node;
  std::optional<std::string> renderer;
  Acceleration expected;
  // The expected value of whether the OpenGL callback was called. A false here means an earlier
  // step already decided.
  bool asks_renderer;
};

TEST(ChooseAcceleration, FollowsTheOverrideThenTheMachine) {
  const Case cases[] = {
      {"override never beats a real GPU", "never", true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)",
       Acceleration::Never, false},
      {"override always beats a software renderer", "always", true, "llvmpipe (LLVM 15.0.6, 256 bits)",
       Acceleration::Always, false},
      {"override is read in any case", "NEVER", true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Acceleration::Never,
       false},
      {"no render node: software without asking OpenGL", nullptr, false, std::nullopt, Acceleration::Never, false},
      {"no render node, auto", "auto", false, "llvmpipe (LLVM 15.0.6, 256 bits)", Acceleration::Never, false},
      {"llvmpipe behind a render node (virtual GPU without 3D)", nullptr, true, "llvmpipe (LLVM 15.0.6, 256 bits)",
       Acceleration::Never, true},
      {"softpipe", nullptr, true, "softpipe", Acceleration::Never, true},
      {"SwiftShader", nullptr, true, "Google SwiftShader", Acceleration::Never, true},
      {"a real GPU is left to WebKit", nullptr, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)",
       Acceleration::WebKitDefault, true},
      {"virgl is a host GPU, left to WebKit", nullptr, true, "virgl (AMD Radeon RX 6600)", Acceleration::WebKitDefault,
       true},
      {"no context could be made: left to WebKit", nullptr, true, std::nullopt, Acceleration::WebKitDefault, true},
      {"an unknown override value is ignored", "sometimes", false, std::nullopt, Acceleration::Never, false},
  };
  for (const auto& c : cases) {
    bool asked = false;
    // The callback records that it was called and returns the row's renderer, which may be nullopt
    // to stand for a context that could not be made.
    auto choice = choose_acceleration(c.env, c.render_node, [&]() {
      asked = true;
      return c.renderer;
    });
    EXPECT_EQ(choice.policy, c.expected) << c.name << ": " << choice.reason;
    EXPECT_EQ(asked, c.asks_renderer) << c.name;
    // Every path must produce a start-up log line, including the override paths.
    EXPECT_FALSE(choice.reason.empty()) << c.name;
  }
}

TEST(ChooseAcceleration, ReasonNamesTheRendererAndAnIgnoredValue) {
  // The reason quotes the renderer string exactly as it was returned.
  auto soft = choose_acceleration(nullptr, true, [] { return std::optional<std::string>("llvmpipe (LLVM 15.0.6)"); });
  EXPECT_NE(soft.reason.find("llvmpipe (LLVM 15.0.6)"), std::string::npos) << soft.reason;
  // A null callback is passed here because, without a render node, the decision is made before the
  // renderer would be asked.
  auto odd = choose_acceleration("yes please", false, nullptr);
  EXPECT_NE(odd.reason.find("unknown TESSEL_HARDWARE_ACCELERATION"), std::string::npos) << odd.reason;
}

TEST(HasRenderNode, LooksForRenderNodesOnly) {
  char tmpl[] = "/tmp/tessel-dri-XXXXXX";
  fs::path dri = ::mkdtemp(tmpl);
  // A folder that does not exist gives false, not an error.
  EXPECT_FALSE(has_render_node(dri / "missing"));
  EXPECT_FALSE(has_render_node(dri));
  std::ofstream(dri / "card0").put('x');  // a display node alone cannot render off-screen
  EXPECT_FALSE(has_render_node(dri));
  std::ofstream(dri / "renderD128").put('x');
  EXPECT_TRUE(has_render_node(dri));
  // The temporary tree is removed even though the test only made two empty files.
  fs::remove_all(dri);
}

}  // namespace
}  // namespace tessel
