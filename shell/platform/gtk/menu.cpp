// The menu bar: "Tessel Docs", "Edit", "View", "Window". Items the platform
// supplies elsewhere have Linux equivalents here: editing items run the web view's
// editing commands, Minimize/Zoom act on the window. Hide, Hide Others and Show All
// have no meaning on Linux desktops and are left out.
#include "platform/gtk/shell_impl.h"

namespace tessel::gtk {

namespace {

// GMenu copies the label into the new item, so a temporary string, like the one built for the
// About label, may be destroyed right after the call.
void add(GMenu* menu, const char* label, const char* action) { g_menu_append(menu, label, action); }

// Each section is an unlabelled GMenu that is later attached with g_menu_append_section, which
// makes the groups appear separated.
GMenu* section() { return g_menu_new(); }

// The name is the suffix of an "app.edit-…" action, and command is the WebKit editing command that
// action runs. For example, "select-all" becomes action "edit-select-all", which the menu item
// "app.edit-select-all" activates.
struct EditAction {
  const char* name;
  const char* command;
};
constexpr EditAction kEditActions[] = {
    {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
    {"cut", WEBKIT_EDITING_COMMAND_CUT},     {"copy", WEBKIT_EDITING_COMMAND_COPY},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

}  // namespace

// Builds the four submenus of the bar. Appending a section or submenu makes the parent hold its
// own reference, so the local references are dropped at the end and the returned model carries the
// only one the caller owns.
GMenuModel* create_menu(const ShellConfig& config) {
  GMenu* bar = g_menu_new();

  GMenu* app = g_menu_new();
  GMenu* about = section();
  add(about, ("About " + config.product_name).c_str(), "app.about");
  g_menu_append_section(app, nullptr, G_MENU_MODEL(about));
  GMenu* agent = section();
  // The item carries a string target instead of its own action, so one string-typed "menu-event"
  // action serves both "connect-agent" and "reload", and handle_menu_event tells them apart.
  GMenuItem* connect = g_menu_item_new("Connect the Agent…", nullptr);
  g_menu_item_set_action_and_target_value(connect, "app.menu-event", g_variant_new_string("connect-agent"));
  g_menu_append_item(agent, connect);
  // g_menu_append_item copies the item, so the local one is released here.
  g_object_unref(connect);
  g_menu_append_section(app, nullptr, G_MENU_MODEL(agent));
  GMenu* quit = section();
  add(quit, "Quit", "app.quit");
  g_menu_append_section(app, nullptr, G_MENU_MODEL(quit));
  g_menu_append_submenu(bar, config.product_name.c_str(), G_MENU_MODEL(app));

  GMenu* edit = g_menu_new();
  GMenu* history = section();
  add(history, "Undo", "app.edit-undo");
  add(history, "Redo", "app.edit-redo");
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(history));
  GMenu* clip = section();
  add(clip, "Cut", "app.edit-cut");
  add(clip, "Copy", "app.edit-copy");
  add(clip, "Paste", "app.edit-paste");
  add(clip, "Select All", "app.edit-select-all");
  g_menu_append_section(edit, nullptr, G_MENU_MODEL(clip));
  g_menu_append_submenu(bar, "Edit", G_MENU_MODEL(edit));

  GMenu* view = g_menu_new();
  GMenuItem* reload = g_menu_item_new("Reload", nullptr);
  g_menu_item_set_action_and_target_value(reload, "app.menu-event", g_variant_new_string("reload"));
  g_menu_append_item(view, reload);
  g_object_unref(reload);
  g_menu_append_submenu(bar, "View", G_MENU_MODEL(view));

  GMenu* window = g_menu_new();
  add(window, "Minimize", "app.minimize");
  add(window, "Zoom", "app.zoom");
  g_menu_append_submenu(bar, "Window", G_MENU_MODEL(window));

  for (GMenu* m : {app, about, agent, quit, edit, history, clip, view, window}) g_object_unref(m);
  return G_MENU_MODEL(bar);
}

// Unknown ids are ignored. Connect-agent needs an owner and reload needs a view; without them the
// event is dropped silently.
void handle_menu_event(GtkShell::Impl& s, const char* id) {
  // The page opens its "Connect the agent" card (and the chat panel) on this event.
  if (std::string_view(id) == "connect-agent") {
    if (s.owner) s.owner->emit_all("menu-connect-agent", Json::object());
    return;
  }
  if (std::string_view(id) != "reload" || !s.view) return;
  // Reloads the interface from the content origin; the outcome is not looked at.
  webkit_web_view_evaluate_javascript(s.view, "location.reload()", -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void install_menu_actions(GtkShell::Impl& s) {
  GActionMap* map = G_ACTION_MAP(s.app);
  // The action map takes its own reference, so the local one is dropped after adding. The Impl's
  // address is the user data of every handler, so the Impl must outlive the application's actions.
  auto simple = [&](const char* name, const GVariantType* param, GCallback cb) {
    GSimpleAction* a = g_simple_action_new(name, param);
    g_signal_connect(a, "activate", cb, &s);
    g_action_map_add_action(map, G_ACTION(a));
    g_object_unref(a);
  };
  // Declared with a string parameter so it can take the string targets set on menu items and the
  // detailed accelerator name below.
  simple("menu-event", G_VARIANT_TYPE_STRING, G_CALLBACK(+[](GSimpleAction*, GVariant* p, gpointer d) {
           handle_menu_event(*static_cast<GtkShell::Impl*>(d), g_variant_get_string(p, nullptr));
         }));
  simple("quit", nullptr, G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
           g_application_quit(G_APPLICATION(static_cast<GtkShell::Impl*>(d)->app));
         }));
  simple("about", nullptr, G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
           auto* s = static_cast<GtkShell::Impl*>(d);
           gtk_show_about_dialog(s->window, "program-name", s->config.product_name.c_str(), "version",
                                 s->config.version.c_str(), nullptr);
         }));
  simple("minimize", nullptr, G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
           if (auto* w = static_cast<GtkShell::Impl*>(d)->window) gtk_window_minimize(w);
         }));
  simple("zoom", nullptr, G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
           (void)static_cast<GtkShell::Impl*>(d)->window_facilities.toggle_maximize();
         }));
  simple("toggle-devtools", nullptr, G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer d) {
           (void)static_cast<GtkShell::Impl*>(d)->window_facilities.toggle_devtools();
         }));
  // WEBKIT_EDITING_COMMAND_* are string literals, so the stored pointer stays valid for the life
  // of the action. The const_cast only satisfies g_object_set_data's gpointer, and the text is
  // never written.
  for (const auto& e : kEditActions) {
    GSimpleAction* a = g_simple_action_new((std::string("edit-") + e.name).c_str(), nullptr);
    g_object_set_data(G_OBJECT(a), "editing-command", const_cast<char*>(e.command));
    g_signal_connect(a, "activate", G_CALLBACK(+[](GSimpleAction* act, GVariant*, gpointer d) {
                       auto* s = static_cast<GtkShell::Impl*>(d);
                       auto* cmd = static_cast<const char*>(g_object_get_data(G_OBJECT(act), "editing-command"));
                       // Without a view the activation does nothing.
                       if (s->view) webkit_web_view_execute_editing_command(s->view, cmd);
                     }),
                     &s);
    g_action_map_add_action(map, G_ACTION(a));
    g_object_unref(a);
  }

  // Ctrl stands for the Cmd of other platforms. Editing keys are left to the web
  // view itself so the editor's own key handling (undo history, paste) still sees them.
  const char* reload_accels[] = {"<Primary>r", nullptr};
  // The detailed name "app.menu-event::reload" activates menu-event with the target "reload", so
  // Ctrl+R takes the same path as the View menu's Reload item.
  gtk_application_set_accels_for_action(s.app, "app.menu-event::reload", reload_accels);
  const char* quit_accels[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(s.app, "app.quit", quit_accels);
  const char* devtools_accels[] = {"<Primary><Alt>i", nullptr};
  // No menu item uses toggle-devtools, so this shortcut is the only way to trigger it.
  gtk_application_set_accels_for_action(s.app, "app.toggle-devtools", devtools_accels);
  const char* minimize_accels[] = {"<Primary>m", nullptr};
  gtk_application_set_accels_for_action(s.app, "app.minimize", minimize_accels);
}

}  // namespace tessel::gtk
