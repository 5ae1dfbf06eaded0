#pragma once
// What commands receive from the shell besides their decoded arguments: the event
// emitter (to reach every window) and where the bundled resources live.
#include <filesystem>

#include "core/util/events.h"

namespace tessel {

struct AppHandle {
  EventEmitter& events;
  std::filesystem::path resources_dir;
};

}  // namespace tessel
