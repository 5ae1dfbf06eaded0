/*
 * Chooses the web view's acceleration policy by checking three things in order: the environment
 * override, a DRM render node, and the OpenGL renderer string. choose_acceleration stops at the
 * first check that decides. The renderer callback, which is costly, is therefore called only when
 * there is no decisive override and a render node exists.
 */
#include "core/platform/acceleration.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace tessel {

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  // The match is a substring of the lower-cased string, so "Google SwiftShader" matches through
  // "swiftshader".
  static constexpr std::array<std::string_view, 6> kSoftware = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "microsoft basic render"};
  std::string r = lower(renderer);
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view s) { return r.find(s) != std::string::npos; });
}

bool has_render_node(const std::filesystem::path& dri) {
  // The error_code form turns a missing or unreadable folder into false instead of an exception.
  // The loop ends at the first error.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec)) {
    // rfind at position 0 tests for a prefix, so "card0" does not count.
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

AccelerationChoice choose_acceleration(const char* override_value, bool render_node,
                                       const std::function<std::optional<std::string>()>& gl_renderer) {
  // A null value means unset. Lower-casing lets "NEVER" act as "never".
  std::string wanted = override_value ? lower(override_value) : "";
  if (wanted == "never") return {Acceleration::Never, "hardware acceleration off (TESSEL_HARDWARE_ACCELERATION)"};
  if (wanted == "always") return {Acceleration::Always, "hardware acceleration on (TESSEL_HARDWARE_ACCELERATION)"};
  // Any other value is treated like "auto", and the log line notes that it was ignored.
  std::string note = wanted.empty() || wanted == "auto" ? "" : " (unknown TESSEL_HARDWARE_ACCELERATION value ignored)";
  if (!render_node) return {Acceleration::Never, "hardware acceleration off: no GPU render node" + note};
  // An empty std::function and a failed context both give an unknown renderer, and that case falls
  // through to WebKitDefault.
  std::optional<std::string> renderer = gl_renderer ? gl_renderer() : std::nullopt;
  if (renderer && is_software_renderer(*renderer))
    return {Acceleration::Never, "hardware acceleration off: software OpenGL (" + *renderer + ")" + note};
  return {Acceleration::WebKitDefault, "hardware acceleration left to WebKit (" +
                                           (renderer ? *renderer : std::string("renderer unknown")) + ")" + note};
}

}  // namespace tessel
