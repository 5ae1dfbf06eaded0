#pragma once
// The GTK 4 + WebKitGTK 6 implementation of the shell's platform: one window with a
// web view, the content origin, the command bridge, the menu, dialogs.
#include <filesystem>
#include <optional>
#include <string>

#include "core/assets/asset_table.h"
#include "core/bridge/commands.h"
#include "core/platform/shell_config.h"
#include "core/util/result.h"

namespace tessel::gtk {

struct LaunchOptions {
  bool automation = false;                       // driven by WebKitWebDriver
  std::optional<std::filesystem::path> profile;  // web view data folder
  bool dev_server = false;                       // load from the Vite dev server
};

// Owns the GTK application. Construction builds the menu; run() opens the window and
// runs the event loop until the application quits.
class GtkShell : public EventEmitter {
 public:
  GtkShell(ShellConfig config, LaunchOptions options, assets::AssetTable assets);
  ~GtkShell() override;

  // Installs the command dispatcher and the long-lived services commands use.
  void install_commands(CommandServices services);
  Launcher& launcher();

  // Returns the process exit status, or an error when the shell could not run.
  Result<int> run(int argc, char** argv);

  void emit_all(const std::string& event, const Json& payload) override;

  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace tessel::gtk
