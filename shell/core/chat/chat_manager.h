#pragma once
// Owner of the chat sessions and of the agent sidecar process.
//
// PLACEHOLDER: every operation fails with a plain text until the agent bridge
// lands; the command table already calls these with decoded arguments.
#include <string>

#include "core/bridge/app_handle.h"
#include "core/bridge/command_args.h"
#include "core/util/result.h"

namespace tessel {

class ChatManager {
 public:
  Result<std::string> start_session(AppHandle& app, const StartChatSessionArgs& args);
  Result<void> send_message(const SendChatMessageArgs& args);
  Result<void> update_document(const UpdateChatDocumentArgs& args);
  Result<void> submit_tool_result(const SubmitToolResultArgs& args);
  Result<void> cancel_request(const std::string& session_id);
  Result<void> stop_session(const std::string& session_id);
};

}  // namespace tessel
