#pragma once
// Hands an address or file to the system's default handler (xdg-open here,
// /usr/bin/open on macOS). The target is passed as one argument, never through a shell.
#include <string>

#include "core/util/result.h"

namespace tessel {

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Blocks until the launcher program exits; fails with the launcher's own error text.
  virtual Result<void> open(const std::string& target) = 0;
  // The program run for each target, for a child that opens addresses by itself (the
  // agent's sign-in takes it as BROWSER); empty when there is none.
  virtual std::string program_path() const { return {}; }
};

}  // namespace tessel
