#pragma once
// What start-up needs from the desktop platform: one window hosting the interface and
// its event loop. An adapter implements it; the build picks which one
// (platform/shell_factory.h).
#include <filesystem>
#include <optional>

#include "core/bridge/commands.h"
#include "core/platform/launcher.h"
#include "core/util/events.h"
#include "core/util/result.h"

namespace tessel {

struct LaunchOptions {
  bool automation = false;                       // driven by WebKitWebDriver
  std::optional<std::filesystem::path> profile;  // web view data folder
  bool dev_server = false;                       // load from the Vite dev server
};

// Construction builds the menu; run() opens the window. Events reach every window.
class Shell : public EventEmitter {
 public:
  // Installs the command dispatcher and the long-lived services commands use.
  virtual void install_commands(CommandServices services) = 0;
  // Opens addresses and files with the desktop's programs.
  virtual Launcher& launcher() = 0;
  // Runs the event loop until the application quits. Returns the process exit status,
  // or an error when the shell could not run.
  virtual Result<int> run(int argc, char** argv) = 0;
};

}  // namespace tessel
