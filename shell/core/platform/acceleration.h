#pragma once
// The web view's hardware acceleration. WebKit's own default (on) composites every
// frame through OpenGL; where that OpenGL is a software rasteriser (no GPU, or a
// virtual one without 3D) the composited frame costs more than drawing without it,
// so the shell turns it off there. TESSEL_HARDWARE_ACCELERATION ("never", "always")
// overrides the choice either way.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

enum class Acceleration {
  WebKitDefault,  // leave the web view's setting alone
  Never,
  Always,
};

struct AccelerationChoice {
  Acceleration policy;
  std::string reason;  // one line for the start-up log
};

// True for the OpenGL renderer strings of software rasterisers (Mesa's llvmpipe,
// softpipe and swrast, SwiftShader, Windows' basic render driver), any case.
bool is_software_renderer(std::string_view renderer);

// True when `dri` holds a DRM render node (renderD*): without one, Mesa can only
// rasterise in software.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

// `override_value`: the environment variable's value (null when unset).
// `render_node`: whether the machine has a render node.
// `gl_renderer`: asked only when needed (it brings OpenGL up); nullopt when no
// context could be made.
AccelerationChoice choose_acceleration(const char* override_value, bool render_node,
                                       const std::function<std::optional<std::string>()>& gl_renderer);

}  // namespace tessel
