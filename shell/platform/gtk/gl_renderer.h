#pragma once
#include <optional>
#include <string>

namespace tessel::gtk {

// The OpenGL (ES) renderer string of this machine's default EGL driver, from a
// throw-away context without a surface; nullopt when EGL or a context is missing.
// Loads the EGL library only when asked.
std::optional<std::string> query_gl_renderer();

}  // namespace tessel::gtk
