#pragma once
// Classification of the sidecar's incoming lines and their delivery: notifications
// become interface events, responses release the request that waits for them.
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/util/app_handle.h"
#include "core/util/result.h"

namespace tessel {

// The two request-id tables shared between the manager and the stdout reader. Lock
// order where both are held: pending first, then sessions (only the error path).
struct PendingRequest {
  std::promise<Result<Json>> reply;
  // The sidecar process (by start count) the request was written to; 0 until written.
  std::uint64_t generation = 0;
};

struct RequestTables {
  std::mutex pending_mu;
  // request id -> one-shot reply (only "init_session" waits for its answer)
  std::unordered_map<std::string, PendingRequest> pending_requests;
  // Sidecar processes whose output has ended: nothing written to them is answered.
  std::unordered_set<std::uint64_t> ended_generations;
  std::mutex sessions_mu;
  // request id -> chat session id, to attribute a later error response
  std::unordered_map<std::string, std::string> request_sessions;
  // chat session id -> the sidecar it was started in, to tell each session when
  // its sidecar dies
  std::unordered_map<std::string, std::uint64_t> session_generations;
};

// Why a request waiting on a sidecar that ended fails.
inline constexpr const char* kSidecarEnded = "Sidecar process exited before answering";

// The sidecar of `generation` will answer nothing more: every request still waiting
// on it fails with `reason`, and so does any later one that turns out to have gone to it.
void end_generation(RequestTables& tables, std::uint64_t generation, const std::string& reason);
// Records which sidecar a waiting request was written to; fails it with `reason` at
// once when that sidecar's output has already ended.
void written_to(RequestTables& tables, const std::string& request_id, std::uint64_t generation,
                const std::string& reason);

// What a session hears when its sidecar dies, whatever it was doing: without it a
// turn waiting on an agent-side tool never ends. The next message restarts it.
inline constexpr const char* kSidecarDied =
    "The agent process stopped unexpectedly. Send your message again to restart it.";

// The sidecar of `generation` has died: every session started in it gets a
// "chat-error" (once; a session taken up again in a later sidecar is not told).
void report_sidecar_died(const AppHandle& app, RequestTables& tables, std::uint64_t generation);

// Handles one line (without its line feed) from the sidecar's standard output.
void handle_sidecar_message(std::string_view line, const AppHandle& app, RequestTables& tables);

}  // namespace tessel
