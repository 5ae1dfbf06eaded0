#pragma once
// Shared fixtures of the agent-bridge tests: an in-memory log sink, an event
// recorder and a throw-away resources folder holding a fake sidecar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/chat/chat_log.h"
#include "core/chat/sidecar_resources.h"
#include "core/util/events.h"
#include "testing/node.h"

namespace tessel::testing {

using namespace std::chrono_literals;

// Captures every composed log line while alive (and keeps them off stderr).
class CaptureLog : public ChatLogSink {
 public:
  CaptureLog() { prev_ = set_chat_log_sink(this); }
  ~CaptureLog() override { set_chat_log_sink(prev_); }
  void write_line(std::string_view line) override {
    std::lock_guard lock(mu_);
    lines_.emplace_back(line);
    cv_.notify_all();
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // Messages with the "[HH:MM:SS.mmm] [chat] " prefix removed (other tags kept whole).
  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (auto& l : lines()) out.push_back(l.size() > 22 && l.compare(14, 8, " [chat] ") == 0 ? l.substr(22) : l);
    return out;
  }
  bool contains(const std::string& needle) {
    for (auto& l : lines())
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
  bool wait_for(const std::string& needle, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
      for (auto& l : lines_)
        if (l.find(needle) != std::string::npos) return true;
      return false;
    });
  }

 private:
  ChatLogSink* prev_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

struct Emitted {
  std::string event;
  Json payload;
};

class RecordingEmitter : public EventEmitter {
 public:
  void emit_all(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mu_);
    events_.push_back({event, payload});
    cv_.notify_all();
  }
  std::vector<Emitted> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  // Waits until at least `n` events were emitted; returns them all.
  std::vector<Emitted> wait_for(size_t n, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
    return events_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Emitted> events_;
};

// Not __FILE__: a compiler cache or a relative build may make it relative to another folder.
inline std::filesystem::path fakes_dir() { return TESSEL_TEST_FAKES_DIR; }

// A resources folder in a fresh temporary directory: node/<arch>/node (a link to
// the machine's Node.js), claude-cli/cli.js and the chosen fake as the sidecar.
class FakeResources {
 public:
  explicit FakeResources(const std::string& fake = "fakeSidecar.mjs", const std::string& config = "{}") {
    char tmpl[] = "/tmp/tessel-chat-test-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    node_ = find_node();
    auto node_dir = root_ / "node" / sidecar_arch_name();
    std::filesystem::create_directories(node_dir);
    if (!node_.empty()) std::filesystem::create_symlink(node_, node_dir / "node");
    std::filesystem::create_directories(root_ / "claude-cli");
    std::ofstream(root_ / "claude-cli" / "cli.js") << "// not run by the shell\n";
    std::filesystem::copy_file(fakes_dir() / fake, root_ / "chat-sidecar.bundle.mjs");
    std::ofstream(root_ / "fake-config.json") << config;
  }
  ~FakeResources() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  bool has_node() const { return !node_.empty(); }
  const std::filesystem::path& dir() const { return root_; }
  // Request lines the fake sidecar has received so far, parsed.
  std::vector<Json> received() const {
    std::vector<Json> out;
    std::ifstream in(root_ / "received.jsonl");
    std::string line;
    while (std::getline(in, line)) out.push_back(Json::parse(line));
    return out;
  }
  // Raw request lines, for checks on the exact bytes written.
  std::vector<std::string> received_raw() const {
    std::vector<std::string> out;
    std::ifstream in(root_ / "received.jsonl");
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
  }
  std::vector<Json> wait_received(size_t n, std::chrono::milliseconds timeout = 10s) const {
    auto until = std::chrono::steady_clock::now() + timeout;
    auto r = received();
    while (r.size() < n && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(5ms);
      r = received();
    }
    return r;
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path node_;
};

}  // namespace tessel::testing
