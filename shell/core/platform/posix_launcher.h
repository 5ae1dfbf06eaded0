#pragma once
#include <string>

#include "core/platform/launcher.h"

namespace tessel {

// Runs `program <target>` (no shell) and waits for it. POSIX spawn works the same on
// Linux and macOS; only the default program differs (xdg-open here, /usr/bin/open there).
class PosixLauncher : public Launcher {
 public:
  explicit PosixLauncher(std::string program) : program_(std::move(program)) {}
  Result<void> open(const std::string& target) override;
  const std::string& program() const { return program_; }
  std::string program_path() const override { return program_; }

 private:
  std::string program_;
};

}  // namespace tessel
