#pragma once
// Decoded arguments of the chat commands (keys are camelCase on the wire).
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"

namespace tessel {

struct FileAttachment {
  std::string media_type;
  std::string data;  // standard base64, no data-URL prefix
};

struct StartChatSessionArgs {
  std::string document_public_id;
  std::string document_title;
  std::string message;
  std::string model;
  std::optional<std::string> user_provided_directory;
  std::optional<std::string> session_id;
  std::optional<std::vector<FileAttachment>> attachments;
  std::optional<std::string> permission_mode;
};

struct SendChatMessageArgs {
  std::string session_id;
  std::string message;
  std::optional<std::string> model;
  std::optional<std::string> user_provided_directory;
  std::optional<std::vector<FileAttachment>> attachments;
  std::optional<std::string> permission_mode;
};

struct UpdateChatDocumentArgs {
  std::string session_id;
  std::string document_content;
  std::optional<std::string> emoji_icon;
};

struct SubmitToolResultArgs {
  std::string session_id;
  std::string request_id;
  Json result;
};

}  // namespace tessel
