#pragma once
// The one JSON type of the shell: insertion-ordered, so replies and logged messages
// keep the key order their producer wrote.
#include <nlohmann/json.hpp>

namespace tessel {

using Json = nlohmann::ordered_json;

}  // namespace tessel
