// The sidecar requests beyond the chat turn: questions the shell asks on its own
// behalf (the agent's connection) and the restart that makes a new connection count.
#include <future>

#include "core/chat/chat_log.h"
#include "core/chat/chat_manager.h"
#include "core/chat/uuid.h"

namespace tessel {

void ChatManager::set_agent_environment(std::function<std::vector<EnvVar>()> source) {
  std::lock_guard lock(sidecar_mu_);
  agent_env_ = std::move(source);
}

Result<void> ChatManager::restart_sidecar() {
  std::lock_guard lock(sidecar_mu_);
  if (!sidecar_) return {};
  chat_log("Restarting the sidecar so that it reads the agent's connection again");
  {
    std::lock_guard in(sidecar_->stdin_slot->mu);
    sidecar_->stdin_slot->pipe.reset();
  }
  retired_.push_back(std::move(*sidecar_));
  sidecar_.reset();
  if (!app_) return {};
  return ensure_running_locked(*app_);
}

namespace {
Json request_line(const std::string& method, Json params, const std::string& id) {
  Json line = Json::object();
  line["jsonrpc"] = "2.0";
  line["method"] = method;
  line["params"] = std::move(params);
  line["id"] = id;
  return line;
}
}  // namespace

Result<void> ChatManager::post(const AppHandle& app, const std::string& method, Json params) {
  {
    std::lock_guard lock(sidecar_mu_);
    app_.emplace(app);
    auto running = ensure_running_locked(app);
    if (!running) return fail(running.error());
  }
  auto written = write_line(request_line(method, std::move(params), new_uuid_v4()));
  if (!written) return fail(written.error());
  return {};
}

Result<Json> ChatManager::request(const AppHandle& app, const std::string& method, Json params,
                                  std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(sidecar_mu_);
    app_.emplace(app);
    auto running = ensure_running_locked(app);
    if (!running) return fail(running.error());
  }
  std::string id = method + "-" + new_uuid_v4();
  std::future<Result<Json>> reply;
  {
    std::lock_guard lock(tables_->pending_mu);
    std::promise<Result<Json>> promise;
    reply = promise.get_future();
    tables_->pending_requests.insert_or_assign(id, PendingRequest{std::move(promise)});
  }
  auto forget = [&] {
    std::lock_guard lock(tables_->pending_mu);
    tables_->pending_requests.erase(id);
  };
  auto written = write_line(request_line(method, std::move(params), id));
  if (!written) {
    forget();
    return fail(written.error());
  }
  written_to(*tables_, id, written.value(), kSidecarEnded);
  if (reply.wait_for(timeout) != std::future_status::ready) {
    forget();
    return fail("The agent did not answer " + method + " in time");
  }
  try {
    return reply.get();
  } catch (const std::future_error&) {
    return fail("Response channel closed");
  }
}

}  // namespace tessel
