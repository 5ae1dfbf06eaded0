/*
 * Holds the state behind GtkShell's Impl pointer, along with the helpers the GTK files share. That
 * state covers the GTK and WebKit objects, the bridge pieces, the worker pool, and window and
 * dialog facilities that reach back into the same Impl by reference. The facilities are built from
 * *this as members, so they live exactly as long as the state they point at. Menu actions and page
 * messages both receive an Impl& and read or change these fields directly.
 */
#pragma once
// Internal state of GtkShell, shared by the files of the GTK layer.
#include <webkit/webkit.h>

#include <memory>
#include <vector>

#include "core/assets/content_policy.h"
#include "core/bridge/bridge.h"
#include "core/bridge/builtins.h"
#include "core/platform/posix_launcher.h"
#include "platform/gtk/gtk_shell.h"

namespace tessel::gtk {

// Keeps a reference to the Impl that owns it as a member, so the reference stays valid for the
// facility's whole life.
class GtkWindowFacilities : public WindowFacilities {
 public:
  explicit GtkWindowFacilities(GtkShell::Impl& s) : s_(s) {}
  Result<Json> query(std::string_view name) override;
  Result<void> start_dragging() override;
  Result<void> toggle_maximize() override;
  Result<void> toggle_devtools() override;

 private:
  GtkShell::Impl& s_;
};

class GtkDialogs : public DialogFacilities {
 public:
  explicit GtkDialogs(GtkShell::Impl& s) : s_(s) {}
  void open_file(const FileDialogOptions& options, CommandReply reply) override;
  void save_file(const FileDialogOptions& options, CommandReply reply) override;
  void message(const MessageDialogOptions& options, CommandReply reply) override;

 private:
  GtkShell::Impl& s_;
};

// Carries what send_reply needs to answer one script message from the page with either a value or
// an error.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* ctx;
};
void send_reply(PendingReply pending, const Result<Json>& result);

// Records the most recent pointer press. The zero and null defaults stand for no press recorded
// yet.
struct LastPress {
  GdkDevice* device = nullptr;
  int button = 0;
  double x = 0, y = 0;  // in surface coordinates
  guint32 time = 0;
};

struct GtkShell::Impl {
  ShellConfig config;
  LaunchOptions options;
  assets::AssetTable assets;
  assets::ContentPolicy content_policy;

  GtkApplication* app = nullptr;
  GMenuModel* menubar = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitNetworkSession* session = nullptr;
  bool inspector_open = false;
  // The web view's data, cache and profile folders: kept private (none in automation).
  std::vector<std::filesystem::path> private_folders;
  LastPress last_press;

  PosixLauncher launcher;
  std::unique_ptr<CommandDispatcher> dispatcher;
  // These initialisers run during Impl construction and only store the reference, so the not yet
  // finished *this is never used here.
  GtkWindowFacilities window_facilities{*this};
  GtkDialogs dialogs{*this};
  std::unique_ptr<Builtins> builtins;
  std::unique_ptr<Bridge> bridge;
  // Declared last so it is joined first: its queued tasks use the members above.
  WorkerPool pool{2};
  GtkShell* owner = nullptr;

  // content_policy reads config.service_url after config has been moved into its member. This
  // works because config is declared before content_policy, and members are initialised in
  // declaration order.
  Impl(ShellConfig c, LaunchOptions o, assets::AssetTable a, std::string opener)
      : config(std::move(c)),
        options(std::move(o)),
        assets(a),
        content_policy(config.service_url),
        launcher(std::move(opener)) {}

  void build_window();
  void tighten_private_folders() const;
  void handle_message(const std::string& frame_origin, const std::string& body, PendingReply reply);
  // Returns zero or one view, so callers can loop over views without a null check of their own,
  // for example before the window is built.
  std::vector<WebKitWebView*> views() const {
    return view ? std::vector<WebKitWebView*>{view} : std::vector<WebKitWebView*>{};
  }
};

void install_dom_ready_report(WebKitUserContentManager* ucm);

// menu.cpp
GMenuModel* create_menu(const ShellConfig& config);
// Uses s.app as the action map and for accelerators, so s.app must already be created.
void install_menu_actions(GtkShell::Impl& s);
void handle_menu_event(GtkShell::Impl& s, const char* id);

}  // namespace tessel::gtk
