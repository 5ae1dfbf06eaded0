#pragma once
// The shell's built-in facilities open to the page ("builtin:<name>" on the bridge).
// Everything not listed as allowed is refused with a text naming the facility.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/commands.h"
#include "core/bridge/dialog_options.h"
#include "core/platform/write_scope.h"

namespace tessel {

// Implemented by the platform layer (UI thread only).
class WindowFacilities {
 public:
  virtual ~WindowFacilities() = default;
  // One of the window state queries ("window.isMaximized", "window.innerSize", ...).
  virtual Result<Json> query(std::string_view name) = 0;
  virtual Result<void> start_dragging() = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<void> toggle_devtools() = 0;
};

class DialogFacilities {
 public:
  virtual ~DialogFacilities() = default;
  // Each replies once, when the user has answered (a path, null when cancelled).
  virtual void open_file(const FileDialogOptions& options, CommandReply reply) = 0;
  virtual void save_file(const FileDialogOptions& options, CommandReply reply) = 0;
  virtual void message(const MessageDialogOptions& options, CommandReply reply) = 0;
};

struct ProductIdentity {
  std::string name;
  std::string version;
};

bool is_window_query(std::string_view name);
std::string refusal_text(std::string_view facility);

class Builtins {
 public:
  Builtins(ProductIdentity product, WriteScope scope, Launcher& launcher, EventEmitter& events,
           WindowFacilities& window, DialogFacilities& dialogs, WorkerPool& pool);

  // `name` without the "builtin:" prefix. Called on the UI thread; file writes and
  // link opening reply later from a worker thread.
  void handle(const std::string& name, const Json& args, CommandReply reply);

 private:
  void write_file(const Json& args, bool text, CommandReply reply);

  ProductIdentity product_;
  WriteScope scope_;
  SaveGrants save_grants_;
  Launcher& launcher_;
  EventEmitter& events_;
  WindowFacilities& window_;
  DialogFacilities& dialogs_;
  WorkerPool& pool_;
};

}  // namespace tessel
