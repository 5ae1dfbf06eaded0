#pragma once
// Options of the native dialogs the page may open, decoded like command arguments.
#include <string>
#include <vector>

#include "core/util/json.h"
#include "core/util/result.h"

namespace tessel {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogOptions {
  std::string title;
  std::string default_path;  // empty: the dialog's own choice
  bool directory = false;
  bool multiple = false;
  std::vector<FileFilter> filters;
};

enum class MessageKind { Info, Warning, Error };

struct MessageDialogOptions {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::Info;
};

// `facility` names the facility in error texts ("dialog.open", "dialog.save").
Result<FileDialogOptions> decode_file_dialog_options(const char* facility, const Json& args);
Result<MessageDialogOptions> decode_message_options(const Json& args);

}  // namespace tessel
