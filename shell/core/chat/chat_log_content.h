#pragma once
// What of the agent protocol the chat log may show. The log lives in the home folder
// and on standard error, where other programs and bug reports pick it up, so by
// default it keeps the shape of each message (method, ids, tool names, flags, sizes)
// and none of its contents: no user text, attachment, document text, tool input or
// answer. Setting TESSEL_CHAT_LOG_CONTENTS=1 lets the contents through for debugging
// (attachments still only by size).
#include <string>
#include <string_view>

#include "core/util/json.h"

namespace tessel {

// TESSEL_CHAT_LOG_CONTENTS is "1"; read for every line, like HOME.
bool chat_log_contents_enabled();

// One protocol message as the log shows it, as compact JSON.
std::string loggable_message(const Json& message);

// A line received from the sidecar, as the log shows it (with its size); a line that
// is not JSON is shown by its size alone unless contents are enabled.
std::string loggable_line(std::string_view line);

// A text of the conversation (a title, say): itself with contents enabled, else its size.
std::string loggable_text(std::string_view text);

}  // namespace tessel
