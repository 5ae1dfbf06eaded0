// Agent-bridge benchmarks against a real Node.js sidecar process
// (testing/fakes/benchSidecar.mjs):
//   throughput  200,000 stream_chunk lines: plain line reading vs. the full path
//               (read, log, classify, emit), and the full path with logging muted
//   latency     tool_request -> event emission, submit_tool_result -> line read by
//               the sidecar (p50/p99)
//   large send  send_message with a 10 MB attachment: call time and peak memory
// The log goes to a temporary HOME and standard error to /dev/null while measuring.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/chat/chat_log.h"
#include "core/chat/chat_manager.h"
#include "core/chat/message_handler.h"
#include "core/chat/protocol.h"
#include "core/chat/sidecar_resources.h"

namespace {

using namespace tessel;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Both the plain-read and the manager floods ask the sidecar to prepare this many lines. The
// manager variants divide this constant by the time, while the plain read divides the lines it
// actually counted.
constexpr int kFloodLines = 200000;

// TESSEL_TEST_FAKES_DIR comes from the build. Each Scene copies this script in as the sidecar
// bundle.
fs::path bench_sidecar() { return fs::path(TESSEL_TEST_FAKES_DIR) / "benchSidecar.mjs"; }

// The timestamps on queued events and the "t" sent back in tool results use this clock. The
// round-trip figures subtract the sidecar's "t" from it, so they rely on both sides reading the
// same system-wide monotonic clock.
std::int64_t mono_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // E.g. 2 s and 5 ns give 2000000005.
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Resources folder + temporary HOME + standard error parked on /dev/null.
struct Scene {
  // Lays out res/ as the chat manager looks for it: a node symlink under the architecture's
  // folder, a one-line cli.js and the bench sidecar copied as the bundle. mkdtemp fills in the X's
  // of tmpl in place.
  Scene() {
    char tmpl[] = "/tmp/tessel-chat-bench-XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root / "res/node" / sidecar_arch_name());
    fs::create_directories(root / "res/claude-cli");
    fs::create_symlink(node(), root / "res/node" / sidecar_arch_name() / "node");
    std::ofstream(root / "res/claude-cli/cli.js") << "\n";
    fs::copy_file(bench_sidecar(), root / "res/chat-sidecar.bundle.mjs");
    if (const char* h = std::getenv("HOME")) old_home = h;
    ::setenv("HOME", root.c_str(), 1);
    // fd 2 is duplicated first so the destructor can put it back after dup2 points it at
    // /dev/null. Closing devnull afterwards is harmless, because fd 2 keeps the file open.
    saved_stderr = ::dup(2);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::close(devnull);
  }
  // Undoes the constructor in reverse: standard error comes back first, then HOME, and last the
  // folder is removed along with the log written under the temporary HOME.
  ~Scene() {
    ::dup2(saved_stderr, 2);
    ::close(saved_stderr);
    ::setenv("HOME", old_home.c_str(), 1);
    fs::remove_all(root);
  }
  // Returns the first executable candidate, canonicalised so the symlink points at the real binary
  // rather than at another link.
  static fs::path node() {
    for (const char* p : {"/usr/bin/node", "/usr/local/bin/node"})
      if (::access(p, X_OK) == 0) return fs::canonical(p);
    return {};
  }
  fs::path root;
  std::string old_home;
  int saved_stderr;
};

// Hands events from the reader thread to the benchmark thread, serialising each
// payload as the platform emitter does before it posts it to the windows.
class QueueEmitter : public EventEmitter {
 public:
  // The payload is serialised outside the lock, as the real emitter would. Stream chunks are only
  // serialised and never queued, so 200,000 of them do not grow the queue the benchmark thread
  // reads.
  void emit_all(const std::string& event, const Json& payload) override {
    std::string wire = payload.dump();
    std::lock_guard lock(mu_);
    ++count_;
    bytes_ += wire.size();
    if (event != "chat-stream-chunk") {
      queue_.push_back({event, payload, mono_ns()});
      cv_.notify_all();
    }
  }
  struct Item {
    std::string event;
    Json payload;
    std::int64_t at_ns;
  };
  // Blocks with no timeout until the reader thread queues an item, and returns items in arrival
  // order.
  Item next() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !queue_.empty(); });
    Item it = std::move(queue_.front());
    queue_.pop_front();
    return it;
  }
  // Waits for a title event whose title starts with `prefix`.
  Item title(const std::string& prefix) {
    for (;;) {
      Item it = next();
      // rfind(prefix, 0) == 0 is a starts-with test. Every other event it meets is dropped.
      if (it.event == "chat-title-generated" && it.payload["title"].get<std::string>().rfind(prefix, 0) == 0) return it;
    }
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  std::size_t count_ = 0, bytes_ = 0;
};

// Installed with set_chat_log_sink to remove the cost of log output from a measurement.
struct Muted : ChatLogSink {
  void write_line(std::string_view) override {}
};

SendChatMessageArgs msg(std::string text) { return {"bench", std::move(text), {}, {}, {}, {}}; }

StartChatSessionArgs start() { return {"doc", "Bench", "hi", "m", {}, {}, {}, {}}; }

// CPU seconds this process has used, all threads. The machine is shared, so wall
// time alone says as much about the neighbours as about this code.
double process_cpu_s() {
  // RUSAGE_SELF sums user and system time over all threads of this process, including the reader
  // thread. The node sidecar is a separate process, so its CPU is not counted.
  rusage ru;
  ::getrusage(RUSAGE_SELF, &ru);
  // E.g. 1 s and 500000 µs give 1.5.
  auto tv = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return tv(ru.ru_utime) + tv(ru.ru_stime);
}

// Each iteration starts a fresh Scene and sidecar. The untimed "!prepare" lets the sidecar build
// its lines first, and only "!flood" up to the "flood-done" title is timed.
void flood_through_manager(benchmark::State& state, bool muted) {
  Muted mute;
  for (auto _ : state) {
    Scene scene;
    // The sink is installed before the session starts, so every line that session logs goes to it.
    if (muted) set_chat_log_sink(&mute);
    QueueEmitter emitter;
    AppHandle app{emitter, scene.root / "res"};
    {
      ChatManager chat;
      if (!chat.start_session(app, start()).ok()) {
        state.SkipWithError("sidecar did not start");
        break;
      }
      (void)chat.send_message(msg("!prepare " + std::to_string(kFloodLines)));
      emitter.title("prepared");
      auto t0 = Clock::now();
      double cpu0 = process_cpu_s();
      (void)chat.send_message(msg("!flood"));
      emitter.title("flood-done");
      double secs = std::chrono::duration<double>(Clock::now() - t0).count();
      state.SetIterationTime(secs);
      // E.g. 200000 lines in 0.5 s gives 400000.
      state.counters["lines_per_s"] = kFloodLines / secs;
      state.counters["lines_per_cpu_s"] = kFloodLines / (process_cpu_s() - cpu0);
    }
    set_chat_log_sink(nullptr);
  }
}

void BM_ChatFloodFullPath(benchmark::State& state) { flood_through_manager(state, false); }
void BM_ChatFloodLogMuted(benchmark::State& state) { flood_through_manager(state, true); }

// The same sidecar and lines, read off the pipe and split into lines, nothing more.
void BM_ChatFloodPlainRead(benchmark::State& state) {
  for (auto _ : state) {
    Scene scene;
    // Starts node on the copied bundle directly, with no ChatManager, reader thread or emitter in
    // between.
    auto child = spawn_with_pipes(Scene::node().string(), (scene.root / "res/chat-sidecar.bundle.mjs").string(),
                                  "CLAUDE_CLI_PATH", "");
    if (!child) {
      state.SkipWithError("spawn failed");
      break;
    }
    auto& c = child.value();
    // Sends the same send_message request line the manager would send, under the request id "x".
    auto cmd = [&](const std::string& text) {
      (void)write_all(c.stdin_pipe.get(), make_send_message_request(msg(text), "x").dump(), "\n");
    };
    cmd("!prepare " + std::to_string(kFloodLines));
    Clock::time_point t0;
    double cpu0 = 0;
    int lines = 0;
    read_lines(
        c.stdout_pipe.get(), -1,
        [&](std::string_view line) {
          // Plain substring checks, with no JSON parsing, so the loop costs no more than reading
          // and splitting.
          if (line.find("\"prepared\"") != std::string_view::npos) {
            t0 = Clock::now();
            cpu0 = process_cpu_s();
            cmd("!flood");
          } else if (line.find("\"flood-done\"") != std::string_view::npos) {
            double secs = std::chrono::duration<double>(Clock::now() - t0).count();
            state.SetIterationTime(secs);
            state.counters["lines_per_s"] = lines / secs;
            state.counters["lines_per_cpu_s"] = lines / (process_cpu_s() - cpu0);
            // This is what lets read_lines return; without it the loop would wait on a sidecar
            // that never exits.
            c.stdin_pipe.reset();  // the sidecar ends at end of input, closing stdout
          } else {
            // Counts every other line, including any that arrive before "prepared".
            ++lines;
          }
        },
        [](const std::string&) {});
    int status;
    ::waitpid(c.child.pid(), &status, 0);
  }
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Takes the element at index floor(p*(n-1)) after sorting. For n = 2000, p = 0.99 gives index
  // 1979 and p = 0.5 gives index 999. The vector is taken by value, so the caller's order is left
  // as it was.
  return v[static_cast<size_t>(p * (v.size() - 1))];
}

// Each of the n pings comes back as a tool request. to_event measures from the sidecar's "t" stamp
// to the emission here. The sidecar's own submit-to-read delays arrive at the end as a JSON array,
// carried in the title event.
void BM_ChatToolRoundTrip(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Scene scene;
    QueueEmitter emitter;
    AppHandle app{emitter, scene.root / "res"};
    ChatManager chat;
    if (!chat.start_session(app, start()).ok()) {
      state.SkipWithError("sidecar did not start");
      break;
    }
    std::vector<double> to_event;
    auto t0 = Clock::now();
    (void)chat.send_message(msg("!ping " + std::to_string(n)));
    for (int i = 0; i < n; ++i) {
      auto it = emitter.next();
      while (it.event != "chat-tool-request") it = emitter.next();
      // Stamps are in nanoseconds, and dividing by 1e3 gives microseconds.
      to_event.push_back((it.at_ns - std::stoll(it.payload["tool_input"]["t"].get<std::string>())) / 1e3);
      // Carries this process's submit time so the sidecar can measure how long the result took to
      // reach it.
      Json result = {{"t", std::to_string(mono_ns())}};
      (void)chat.submit_tool_result({"bench", it.payload["request_id"], result});
    }
    // The final title starts with "[" because it holds the sidecar's array of delays.
    auto done = emitter.title("[");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    std::vector<double> to_sidecar;
    for (auto& d : Json::parse(done.payload["title"].get<std::string>())) to_sidecar.push_back(d.get<double>() / 1e3);
    state.counters["event_p50_us"] = percentile(to_event, 0.50);
    state.counters["event_p99_us"] = percentile(to_event, 0.99);
    state.counters["sidecar_p50_us"] = percentile(to_sidecar, 0.50);
    state.counters["sidecar_p99_us"] = percentile(to_sidecar, 0.99);
  }
}

// Reads the peak resident set (VmHWM, in kB) from /proc/self/status. It compares the first word of
// each line and skips the rest of the line, returning -1 if the key is absent.
long vm_hwm_kb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long v = 0;
  while (in >> key) {
    if (key == "VmHWM:") {
      in >> v;
      return v;
    }
    in.ignore(1 << 16, '\n');
  }
  return -1;
}

// Same scan as vm_hwm_kb, but for the current resident set.
long vm_rss_kb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long v = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> v;
      return v;
    }
    in.ignore(1 << 16, '\n');
  }
  return -1;
}

void BM_ChatSendTenMegabyteAttachment(benchmark::State& state) {
  for (auto _ : state) {
    Scene scene;
    QueueEmitter emitter;
    AppHandle app{emitter, scene.root / "res"};
    ChatManager chat;
    if (!chat.start_session(app, start()).ok()) {
      state.SkipWithError("sidecar did not start");
      break;
    }
    // 10 MB of file bytes travel as about 13.3 MB of Base64.
    std::string b64(((10u << 20) + 2) / 3 * 4, 'Q');
    auto args = msg("please read the attached file");
    args.attachments = std::vector<FileAttachment>{{"application/pdf", std::move(b64)}};
    // RSS is read just before the peak is reset to it. peak - rss_before is therefore the growth
    // caused by the send alone.
    long rss_before = vm_rss_kb();
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak (VmHWM)
    auto t0 = Clock::now();
    double cpu0 = process_cpu_s();
    auto r = chat.send_message(std::move(args));
    auto t1 = Clock::now();
    double cpu_ms = (process_cpu_s() - cpu0) * 1e3;
    // The peak is read as soon as the send returns, before waiting for the sidecar's "got " title.
    long peak = vm_hwm_kb();
    emitter.title("got ");
    auto t2 = Clock::now();
    if (!r.ok()) state.SkipWithError(r.error().c_str());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.counters["send_cpu_ms"] = cpu_ms;
    state.counters["send_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.counters["until_read_ms"] = std::chrono::duration<double, std::milli>(t2 - t0).count();
    // kB divided by 1024 gives MB, e.g. 30720 kB is 30 MB.
    state.counters["peak_extra_MB"] = (peak - rss_before) / 1024.0;
  }
}

// Where the time of the full path goes, per stream_chunk line, without a process:
// one log line (stderr + open/append/close of the log file), and the classification
// and emission of one line with logging muted.
void BM_ChatLogOneLine(benchmark::State& state) {
  // The Scene puts the log file under a temporary HOME and sends the stderr copy of each line to
  // /dev/null.
  Scene scene;
  for (auto _ : state) chat_log("Emitting stream_chunk - session: bench, done: false, chunk length: 20");
  // kIsRate divides the iteration count by the elapsed time, giving lines per second.
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ChatClassifyOneLine(benchmark::State& state) {
  Muted mute;
  set_chat_log_sink(&mute);
  QueueEmitter emitter;
  AppHandle app{emitter, "/nowhere"};
  RequestTables tables;
  const std::string line =
      R"({"jsonrpc":"2.0","method":"stream_chunk","params":{"session_id":"bench","chunk":"token 12345 of the answer","done":false}})";
  for (auto _ : state) handle_sidecar_message(line, app, tables);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  set_chat_log_sink(nullptr);
}

BENCHMARK(BM_ChatLogOneLine);
BENCHMARK(BM_ChatClassifyOneLine);
// Each process benchmark runs one iteration per repetition, because each iteration starts a
// sidecar. UseManualTime counts only the interval given to SetIterationTime, leaving out Scene
// setup and start-up.
BENCHMARK(BM_ChatFloodPlainRead)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatFloodFullPath)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatFloodLogMuted)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatToolRoundTrip)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatSendTenMegabyteAttachment)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
