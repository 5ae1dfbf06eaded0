#pragma once
// Shell -> page: the script a platform evaluates in a window to hand it one event.
// It reaches the page's bridge marker (`__TESSEL__.__deliver`, defined by page_script.h)
// and does nothing in a page without it.
#include <string>

#include "core/util/json.h"

namespace tessel {

// The event name and payload come from the sidecar, the service or another page: both
// travel as JSON literals, so no text inside them can end its string and run as script.
std::string event_delivery_script(const std::string& event, const Json& payload);

}  // namespace tessel
