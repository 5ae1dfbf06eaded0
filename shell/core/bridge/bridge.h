#pragma once
// The page -> shell entry point every platform adapter calls: checks where a message
// comes from, decodes it, and routes it to a built-in facility ("builtin:<name>") or
// to a program command. Replies go through `reply` exactly once.
#include <string_view>

#include "core/bridge/builtins.h"
#include "core/bridge/commands.h"
#include "core/bridge/navigation.h"

namespace tessel {

// Where a message was posted from, as the platform saw it: the origin of the frame
// that posted it, and the address the window's main frame shows.
struct MessageSource {
  std::string_view frame_origin;
  std::string_view main_frame_uri;
};

class Bridge {
 public:
  Bridge(OriginPolicy policy, CommandDispatcher& commands, Builtins& builtins)
      : policy_(std::move(policy)), commands_(commands), builtins_(builtins) {}

  void handle(const MessageSource& source, std::string_view body, CommandReply reply);
  const OriginPolicy& policy() const { return policy_; }

 private:
  OriginPolicy policy_;
  CommandDispatcher& commands_;
  Builtins& builtins_;
};

}  // namespace tessel
