/*
 * Builds the default log: out writes to standard output and err to standard error, each line
 * written while holding one shared mutex.
 */
#include "core/oauth/oauth_log.h"

#include <iostream>
#include <mutex>

namespace tessel {

namespace {
std::mutex& stdio_mutex() {
  // A function-local static, so both sinks lock the very same mutex.
  static std::mutex mu;
  return mu;
}
}  // namespace

OAuthLog OAuthLog::stdio() {
  return {
      [](const std::string& line) {
        std::lock_guard lock(stdio_mutex());
        std::cout << line << std::endl;
      },
      [](const std::string& line) {
        std::lock_guard lock(stdio_mutex());
        std::cerr << line << std::endl;
      },
  };
}

}  // namespace tessel
