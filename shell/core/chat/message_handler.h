#pragma once
// Classification of the sidecar's incoming lines and their delivery: notifications
// become interface events, responses release the request that waits for them.
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/util/app_handle.h"
#include "core/util/result.h"

namespace tessel {

// The two request-id tables shared between the manager and the stdout reader. Lock
// order where both are held: pending first, then sessions (only the error path).
struct RequestTables {
  std::mutex pending_mu;
  // request id -> one-shot reply (only "init_session" waits for its answer)
  std::unordered_map<std::string, std::promise<Result<Json>>> pending_requests;
  std::mutex sessions_mu;
  // request id -> chat session id, to attribute a later error response
  std::unordered_map<std::string, std::string> request_sessions;
};

// Handles one line (without its line feed) from the sidecar's standard output.
void handle_sidecar_message(std::string_view line, const AppHandle& app, RequestTables& tables);

}  // namespace tessel
