#pragma once
// The GTK 4 + WebKitGTK 6 implementation of the shell's platform: one window with a
// web view, the content origin, the command bridge, the menu, dialogs.
#include "core/assets/asset_table.h"
#include "core/platform/shell.h"
#include "core/platform/shell_config.h"

namespace tessel::gtk {

// Owns the GTK application.
class GtkShell : public Shell {
 public:
  GtkShell(ShellConfig config, LaunchOptions options, assets::AssetTable assets);
  ~GtkShell() override;

  void install_commands(CommandServices services) override;
  Launcher& launcher() override;
  Result<int> run(int argc, char** argv) override;
  void emit_all(const std::string& event, const Json& payload) override;

  struct Impl;

 private:
  Impl* impl_;
};

}  // namespace tessel::gtk
