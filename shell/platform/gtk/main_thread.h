#pragma once
// GTK and WebKit may only be touched on the main thread; workers hand work over here.
#include <glib.h>

#include <functional>

namespace tessel::gtk {

inline void run_on_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tessel::gtk
