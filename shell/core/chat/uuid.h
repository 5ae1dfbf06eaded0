#pragma once
#include <string>

namespace tessel {

// A random version 4 UUID in canonical lower-case 8-4-4-4-12 form, from the
// operating system's cryptographically secure generator.
std::string new_uuid_v4();

}  // namespace tessel
