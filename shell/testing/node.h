#pragma once
// Tests that run script (the fake sidecars, the page's event scripts) need Node.js.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace tessel::testing {

// Absolute path of the machine's Node.js, or empty when it has none.
inline std::filesystem::path find_node() {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    auto p = std::filesystem::path(dir) / "node";
    if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return std::filesystem::canonical(p);
  }
  return {};
}

}  // namespace tessel::testing
