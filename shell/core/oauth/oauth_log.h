#pragma once
// Where the sign-in writes its progress lines (standard output) and failures
// (standard error). Tests swap in their own sinks to read the lines back.
#include <functional>
#include <string>

namespace tessel {

struct OAuthLog {
  std::function<void(const std::string& line)> out;
  std::function<void(const std::string& line)> err;

  // Whole lines under one lock, flushed at once, so lines of concurrent flows never interleave.
  static OAuthLog stdio();
};

}  // namespace tessel
