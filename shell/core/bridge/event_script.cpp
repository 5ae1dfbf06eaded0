#include "core/bridge/event_script.h"

namespace tessel {

std::string event_delivery_script(const std::string& event, const Json& payload) {
  // JSON text is a valid script expression as it stands (U+2028 and U+2029 too, since
  // ES2019), and quotes, backslashes and control characters come out escaped. Bytes
  // that are not UTF-8 become U+FFFD instead of throwing on the emitting thread.
  constexpr auto replace = Json::error_handler_t::replace;
  return "window.__TESSEL__ && window.__TESSEL__.__deliver(" + Json(event).dump(-1, ' ', false, replace) + ", " +
         payload.dump(-1, ' ', false, replace) + ");";
}

}  // namespace tessel
