#include "core/chat/chat_manager.h"

namespace tessel {

namespace {
Error unavailable() { return fail("The agent bridge is not available in this build"); }
}  // namespace

Result<std::string> ChatManager::start_session(AppHandle&, const StartChatSessionArgs&) { return unavailable(); }
Result<void> ChatManager::send_message(const SendChatMessageArgs&) { return unavailable(); }
Result<void> ChatManager::update_document(const UpdateChatDocumentArgs&) { return unavailable(); }
Result<void> ChatManager::submit_tool_result(const SubmitToolResultArgs&) { return unavailable(); }
Result<void> ChatManager::cancel_request(const std::string&) { return unavailable(); }
Result<void> ChatManager::stop_session(const std::string&) { return unavailable(); }

}  // namespace tessel
