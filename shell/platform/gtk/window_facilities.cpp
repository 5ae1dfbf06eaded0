// Window state and the few window changes the page may ask for.
#include "platform/gtk/shell_impl.h"

namespace tessel::gtk {

namespace {

// Packs a width and height into the {"width","height"} object that every size answer uses.
Json size_json(int w, int h) { return Json{{"width", w}, {"height", h}}; }

// Describes one monitor in device pixels. GDK reports geometry in logical units, so each
// coordinate and extent is multiplied by the monitor's scale factor; a 1920x1080 monitor at scale
// 2 is reported as 3840x2160. A null monitor gives JSON null, and a monitor without a model string
// gets a null name.
Json monitor_json(GdkMonitor* m) {
  if (!m) return Json(nullptr);
  GdkRectangle g;
  gdk_monitor_get_geometry(m, &g);
  const int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return Json{{"name", model ? Json(model) : Json(nullptr)},
              {"size", size_json(g.width * scale, g.height * scale)},
              {"position", Json{{"x", g.x * scale}, {"y", g.y * scale}}},
              {"scaleFactor", scale}};
}

// Reads the state flags of the window's toplevel surface. Before the window has a surface the
// state is empty, so flag checks such as the minimized test read false.
GdkToplevelState toplevel_state(GtkWindow* w) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w));
  return surface ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) : GdkToplevelState(0);
}

}  // namespace

// Answers one named window query. The scale, display, current monitor and state are all gathered
// before the name is matched, so every branch reads the same snapshot. A name that matches no
// branch fails with "<name> is not a window query".
Result<Json> GtkWindowFacilities::query(std::string_view name) {
  GtkWindow* w = s_.window;
  if (!w) return fail("The window is closed");
  GtkWidget* widget = GTK_WIDGET(w);
  const int scale = gtk_widget_get_scale_factor(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w));
  GdkMonitor* current = surface ? gdk_display_get_monitor_at_surface(display, surface) : nullptr;
  const GdkToplevelState state = toplevel_state(w);

  if (name == "window.label") return Json(s_.config.window.label);
  if (name == "window.scaleFactor") return Json(scale);
  // GTK 4 does not expose a toplevel's position on any backend (Wayland has none).
  if (name == "window.innerPosition" || name == "window.outerPosition") return Json{{"x", 0}, {"y", 0}};
  if (name == "window.innerSize") {
    // Inner size measures the web view when one exists and otherwise the whole window widget, so
    // inner and outer sizes are equal until a view is set. Sizes are in device pixels: a 400x300
    // widget at scale 2 gives 800x600.
    GtkWidget* content = s_.view ? GTK_WIDGET(s_.view) : widget;
    return size_json(gtk_widget_get_width(content) * scale, gtk_widget_get_height(content) * scale);
  }
  if (name == "window.outerSize")
    return size_json(gtk_widget_get_width(widget) * scale, gtk_widget_get_height(widget) * scale);
  if (name == "window.isFullscreen") return Json(gtk_window_is_fullscreen(w) == TRUE);
  if (name == "window.isMinimized") return Json((state & GDK_TOPLEVEL_STATE_MINIMIZED) != 0);
  if (name == "window.isMaximized") return Json(gtk_window_is_maximized(w) == TRUE);
  if (name == "window.isFocused") return Json(gtk_window_is_active(w) == TRUE);
  if (name == "window.isDecorated") return Json(gtk_window_get_decorated(w) == TRUE);
  if (name == "window.isResizable") return Json(gtk_window_get_resizable(w) == TRUE);
  // These three have no GTK query behind them and are always answered true.
  if (name == "window.isMaximizable" || name == "window.isMinimizable" || name == "window.isClosable")
    return Json(true);
  if (name == "window.isVisible") return Json(gtk_widget_get_visible(widget) == TRUE);
  if (name == "window.title") {
    const char* t = gtk_window_get_title(w);
    // A window without a title reports the empty string rather than null.
    return Json(t ? t : "");
  }
  if (name == "window.currentMonitor") return monitor_json(current);
  // The primary monitor is taken to be the first entry in the display's monitor list; with no
  // monitors the answer is null.
  if (name == "window.primaryMonitor") {
    GListModel* list = gdk_display_get_monitors(display);
    GdkMonitor* first = g_list_model_get_n_items(list) ? GDK_MONITOR(g_list_model_get_item(list, 0)) : nullptr;
    Json out = monitor_json(first);
    // g_list_model_get_item returns a new reference, which is released only after the JSON has
    // been built from the monitor.
    if (first) g_object_unref(first);
    return out;
  }
  if (name == "window.availableMonitors") {
    Json out = Json::array();
    GListModel* list = gdk_display_get_monitors(display);
    for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
      auto* m = GDK_MONITOR(g_list_model_get_item(list, i));
      out.push_back(monitor_json(m));
      // Each item fetched from the list model is a new reference, so it is dropped once its
      // description has been pushed.
      g_object_unref(m);
    }
    return out;
  }
  if (name == "window.theme") {
    gboolean dark = FALSE;
    // Reads the default GtkSettings' prefer-dark-theme flag: set gives "dark", unset gives
    // "light".
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Json(dark ? "dark" : "light");
  }
  return fail(std::string(name) + " is not a window query");
}

// Starts an interactive move of the window, using the last pointer press recorded in
// s_.last_press. It fails when the window is closed, when the window has no surface yet, or when
// no press with a device has been recorded.
Result<void> GtkWindowFacilities::start_dragging() {
  if (!s_.window) return fail("The window is closed");
  const LastPress& p = s_.last_press;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(s_.window));
  // gdk_toplevel_begin_move needs both a surface and a device, so both are checked first. A
  // recorded button of 0 is passed on as button 1.
  if (!surface || !p.device) return fail("No pointer press to start a window drag from");
  // GTK 4 has no begin-move-drag on the window: ask the toplevel surface directly,
  // with the press that the page is reacting to.
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), p.device, p.button == 0 ? 1 : p.button, p.x, p.y, p.time);
  return {};
}

// Chooses unmaximize or maximize based on what gtk_window_is_maximized reports at the moment of
// the call.
Result<void> GtkWindowFacilities::toggle_maximize() {
  if (!s_.window) return fail("The window is closed");
  if (gtk_window_is_maximized(s_.window)) gtk_window_unmaximize(s_.window);
  else gtk_window_maximize(s_.window);
  return {};
}

// Shows or closes the web inspector depending on s_.inspector_open, which this method sets after
// each call; the flag, not a query of the inspector, decides the direction of the toggle. Fails
// when there is no web view.
Result<void> GtkWindowFacilities::toggle_devtools() {
  if (!s_.view) return fail("The window is closed");
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(s_.view);
  if (s_.inspector_open) {
    webkit_web_inspector_close(inspector);
    s_.inspector_open = false;
  } else {
    webkit_web_inspector_show(inspector);
    s_.inspector_open = true;
  }
  return {};
}

}  // namespace tessel::gtk
