/*
 * Loads EGL at run time, creates a throw-away OpenGL ES 2 context with no surface, and reads its
 * renderer string. Every entry point comes from dlsym or eglGetProcAddress, and any missing
 * library, function, display, config or context yields nullopt. Each resource acquired is released
 * in reverse order before returning, except the library itself.
 */
#include "platform/gtk/gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

namespace tessel::gtk {

namespace {

// The GLenum value passed to glGetString, spelled out because no GL header is included.
constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

template <typename F>
F sym(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

}  // namespace

std::optional<std::string> query_gl_renderer() {
  void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!egl) return std::nullopt;
  std::optional<std::string> out;
  auto get_proc = sym<PFNEGLGETPROCADDRESSPROC>(egl, "eglGetProcAddress");
  auto initialize = sym<PFNEGLINITIALIZEPROC>(egl, "eglInitialize");
  auto terminate = sym<PFNEGLTERMINATEPROC>(egl, "eglTerminate");
  auto bind_api = sym<PFNEGLBINDAPIPROC>(egl, "eglBindAPI");
  auto choose_config = sym<PFNEGLCHOOSECONFIGPROC>(egl, "eglChooseConfig");
  auto create_context = sym<PFNEGLCREATECONTEXTPROC>(egl, "eglCreateContext");
  auto destroy_context = sym<PFNEGLDESTROYCONTEXTPROC>(egl, "eglDestroyContext");
  auto make_current = sym<PFNEGLMAKECURRENTPROC>(egl, "eglMakeCurrent");
  if (get_proc && initialize && terminate && bind_api && choose_config && create_context && destroy_context &&
      make_current) {
    // Surfaceless where the driver offers it: no window system connection needed.
    auto platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(get_proc("eglGetPlatformDisplayEXT"));
    // The surfaceless platform is tried first; without the extension, or when that platform yields
    // no display, it falls back to eglGetDisplay on the default display.
    EGLDisplay dpy = platform_display ? platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                                      : EGL_NO_DISPLAY;
    if (dpy == EGL_NO_DISPLAY) dpy = sym<PFNEGLGETDISPLAYPROC>(egl, "eglGetDisplay")(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (dpy != EGL_NO_DISPLAY && initialize(dpy, &major, &minor)) {
      // A surface type of 0 asks for a config that needs no kind of surface, matching the
      // surfaceless make-current below.
      const EGLint attrs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
      EGLConfig config = nullptr;
      EGLint count = 0;
      // Binding the ES API explicitly makes the context created below an OpenGL ES one, matching
      // the ES2 renderable bit and client version 2.
      bind_api(EGL_OPENGL_ES_API);
      if (choose_config(dpy, attrs, &config, 1, &count) && count > 0) {
        const EGLint ctx_attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLContext ctx = create_context(dpy, config, EGL_NO_CONTEXT, ctx_attrs);
        if (ctx != EGL_NO_CONTEXT) {
          // Making the context current with no surfaces needs driver support; if it fails, out
          // stays empty and the context is still destroyed.
          if (make_current(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
            using GetString = const unsigned char* (*)(unsigned);
            auto get_string = reinterpret_cast<GetString>(get_proc("glGetString"));
            const unsigned char* r = get_string ? get_string(kGlRenderer) : nullptr;
            if (r) out = reinterpret_cast<const char*>(r);
            // The context is released before it is destroyed and the display terminated.
            make_current(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
          }
          destroy_context(dpy, ctx);
        }
      }
      terminate(dpy);
    }
  }
  // Left loaded: unloading a GL driver library is not safe with every driver.
  return out;
}

}  // namespace tessel::gtk
