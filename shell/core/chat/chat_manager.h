#pragma once
// Owner of the chat sessions and of the agent sidecar process: turns each chat
// command into one request line for the sidecar, and every line the sidecar sends
// back into an interface event (through the stdout reader thread).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/chat/chat_args.h"
#include "core/chat/child_process.h"
#include "core/chat/message_handler.h"
#include "core/util/app_handle.h"
#include "core/util/result.h"

namespace tessel {

struct ChatManagerOptions {
  // How long "start_chat_session" waits for the sidecar's answer to init_session.
  std::chrono::milliseconds init_timeout{std::chrono::seconds(60)};
  // Longer lines from the sidecar are dropped (and logged) instead of gathered.
  std::size_t max_line_bytes = kMaxLineBytes;
};

struct ChatSession {
  std::string session_id;
  std::string document_public_id;
  std::string document_title;
  // The sidecar process it was started in: a sidecar started since knows nothing of it.
  std::uint64_t sidecar_generation = 0;
};

// The write end of the sidecar's standard input. Its lock is only ever taken while
// the `sidecar` lock is held, so the order is always sidecar, then input pipe.
struct SidecarStdin {
  std::mutex mu;
  Fd pipe;
};

struct SidecarProcess {
  ChildProcess child;
  std::uint64_t generation = 0;  // how many sidecars were started before it, plus one
  std::shared_ptr<SidecarStdin> stdin_slot;
  std::thread stdout_reader;
  std::thread stderr_reader;  // not joinable when no stderr pipe was obtained
};

class ChatManager {
 public:
  explicit ChatManager(ChatManagerOptions options = {});
  // Lets the sidecar see end of input and stops the reader threads; the process
  // itself is never signalled.
  ~ChatManager();
  ChatManager(const ChatManager&) = delete;
  ChatManager& operator=(const ChatManager&) = delete;

  // The six chat commands. start_session blocks its (worker) thread until the
  // sidecar answers or the init timeout runs out; the others return once the request
  // line is written.
  Result<std::string> start_session(AppHandle& app, const StartChatSessionArgs& args);
  // Taken by value: the message and its attachments move into the request line.
  Result<void> send_message(SendChatMessageArgs args);
  Result<void> update_document(const UpdateChatDocumentArgs& args);
  Result<void> submit_tool_result(const SubmitToolResultArgs& args);
  Result<void> cancel_request(const std::string& session_id);
  Result<void> stop_session(const std::string& session_id);

  // Supervisor: starts the sidecar unless a live one is in the slot.
  Result<void> ensure_sidecar_running(const AppHandle& app);
  // Writes one request as a JSON line, under the sidecar lock. A sidecar that has died
  // is started again first (once one was started, the manager knows how).
  Result<void> send_to_sidecar(const Json& request);

  // Where the sidecar's extra environment comes from (the agent's connection: a
  // stored key, a base address); asked at every start of a sidecar. Set once, before
  // the first command.
  void set_agent_environment(std::function<std::vector<EnvVar>()> source);
  // Ends the sidecar in the slot (its input closes; it stops its sessions and exits)
  // and starts another, which reads the environment again. Sessions of the old one
  // then answer "Session <id> not found", so the interface takes them up again.
  Result<void> restart_sidecar();
  // Writes one request with a fresh id without waiting: its success answer is
  // consumed silently, an error one becomes a chat error of no session.
  Result<void> post(const AppHandle& app, const std::string& method, Json params);
  // Writes one request with a fresh id and waits for its answer.
  Result<Json> request(const AppHandle& app, const std::string& method, Json params, std::chrono::milliseconds timeout);

  // Process id of the sidecar in the slot (alive or not), for diagnostics and tests.
  std::optional<int> sidecar_pid();
  // Whether `session_id` is a key of the session table.
  bool has_session(const std::string& session_id);

 private:
  Result<void> send_tracked(const std::string& session_id, const Json& request, const std::string& request_id);
  void start_readers(SidecarProcess& proc, Fd out, Fd err, const AppHandle& app);
  // Both need sidecar_mu_ held.
  Result<void> ensure_running_locked(const AppHandle& app);
  // Returns the generation of the sidecar the line went to.
  Result<std::uint64_t> write_locked(const Json& request);
  // With `session_id`, the line is written only to the sidecar that session was
  // started in; otherwise it fails with "Session <id> not found", so the interface
  // takes the session up again.
  Result<std::uint64_t> write_line(const Json& request, const std::string* session_id = nullptr);

  ChatManagerOptions options_;
  std::mutex sidecar_mu_;
  std::optional<SidecarProcess> sidecar_;
  std::function<std::vector<EnvVar>()> agent_env_;
  std::optional<AppHandle> app_;  // from the latest start, for restarts on write
  std::uint64_t generations_ = 0;
  std::vector<SidecarProcess> retired_;  // replaced records whose readers may still run
  std::mutex sessions_mu_;
  std::unordered_map<std::string, ChatSession> sessions_;
  std::shared_ptr<RequestTables> tables_;
  Fd stop_read_, stop_write_;  // closing stop_write_ wakes and ends every reader
};

}  // namespace tessel
