#pragma once
// Picks a free port on the loopback interface for the sign-in callback server.
#include <cstdint>
#include <functional>

#include "core/util/result.h"

namespace tessel {

// Whether a TCP listener can be opened on 127.0.0.1:port right now (it is closed again).
using PortProbe = std::function<bool(uint16_t port)>;
bool can_listen_on_loopback(uint16_t port);

// Up to 10 ports drawn uniformly from [49152, 65535); the first that can be listened on.
Result<uint16_t> find_available_port(const PortProbe& probe = can_listen_on_loopback);

}  // namespace tessel
