#pragma once
// Shell -> interface: named events with a JSON payload, delivered to every window.
#include <string>

#include "core/util/json.h"

namespace tessel {

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Safe to call from any thread; the platform hands it to the UI thread.
  virtual void emit_all(const std::string& event, const Json& payload) = 0;
};

}  // namespace tessel
