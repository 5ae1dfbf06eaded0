// ChatManager against real sidecar processes: small Node scripts standing in for the
// agent sidecar (testing/fakes), placed in a throw-away resources folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "core/chat/chat_manager.h"
#include "testing/chat_test_support.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using testing::CaptureLog;
using testing::FakeResources;
using testing::RecordingEmitter;

// Without `resume` the fake numbers new sessions session-1, session-2 and so on; with it, the fake
// answers with the given id, which also goes out as the init request's session_id.
StartChatSessionArgs start_args(std::optional<std::string> resume = std::nullopt) {
  return {"doc-1",      "My doc",          "first message", "claude-opus",
          std::nullopt, std::move(resume), std::nullopt,    std::nullopt};
}

// Only session and text are set; the other four fields stay empty.
SendChatMessageArgs message(const std::string& session, const std::string& text) {
  return {session, text, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// Each test gets a fresh resources folder holding a fake sidecar script and a manager over it; the
// log and the emitter record what the manager does.
class ChatManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { use("fakeSidecar.mjs", "{}"); }
  void TearDown() override {
    chat.reset();
    ::unsetenv("TESSEL_CHAT_TEST_MARKER");
  }
  // The old manager goes first, so its reader threads end before the resources they may use are
  // replaced; `config` tells the fake how to answer.
  void use(const std::string& fake, const std::string& config, ChatManagerOptions opts = {}) {
    chat.reset();
    res = std::make_unique<FakeResources>(fake, config);
    if (!res->has_node()) GTEST_SKIP() << "no Node.js on this machine";
    app = std::make_unique<AppHandle>(AppHandle{emitter, res->dir()});
    chat = std::make_unique<ChatManager>(opts);
  }
  // Number of captured lines containing `needle`, each line counted once.
  size_t count(const std::string& needle) {
    size_t n = 0;
    for (auto& l : log.lines()) n += l.find(needle) != std::string::npos;
    return n;
  }

  CaptureLog log;
  RecordingEmitter emitter;
  std::unique_ptr<FakeResources> res;
  std::unique_ptr<AppHandle> app;
  std::unique_ptr<ChatManager> chat;  // last: its reader threads use the members above
};

TEST_F(ChatManagerTest, StartReturnsTheSessionIdAndSessionsShareOneProcess) {
  ::setenv("TESSEL_CHAT_TEST_MARKER", "inherited", 1);  // before any thread of the manager runs
  auto s1 = chat->start_session(*app, start_args());
  ASSERT_TRUE(s1.ok()) << s1.error();
  EXPECT_EQ(s1.value(), "session-1");
  // Kept to show that the second start reuses this process.
  auto pid = chat->sidecar_pid();
  ASSERT_TRUE(chat->send_message(message("session-1", "more")).ok());

  auto s2 = chat->start_session(*app, start_args("earlier-id"));
  ASSERT_TRUE(s2.ok()) << s2.error();
  EXPECT_EQ(s2.value(), "earlier-id");
  EXPECT_EQ(chat->sidecar_pid(), pid);
  // One spawn for two sessions.
  EXPECT_EQ(count("SPAWNING SIDECAR PROCESS"), 1u);

  // Received in order: the first init, the message, the second init.
  auto sent = res->wait_received(3);
  ASSERT_EQ(sent.size(), 3u);
  std::string init_id = sent[0]["id"];
  EXPECT_EQ(init_id.rfind("init-", 0), 0u);
  // "init-" plus a 36-character UUID.
  EXPECT_EQ(init_id.size(), 5u + 36u);
  EXPECT_EQ(sent[1]["method"], "send_message");
  // The message named no model, yet the request carries one.
  EXPECT_EQ(sent[1]["params"]["model"], "claude-sonnet-4-5-20250929");
  // Other requests use a bare UUID as their id.
  EXPECT_EQ(sent[1]["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(sent[2]["params"]["session_id"], "earlier-id");

  // The fake greets each new session with one chunk under that session's id.
  auto ev = emitter.wait_for(2);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].payload.dump(), R"({"session_id":"session-1","chunk":"hello","done":true})");
  EXPECT_EQ(ev[1].payload["session_id"], "earlier-id");

  // The child sees the shell's environment plus the absolute CLI path.
  std::string cli = (res->dir() / "claude-cli" / "cli.js").string();
  EXPECT_TRUE(log.wait_for("] [chat-sidecar] fake sidecar up, CLAUDE_CLI_PATH=" + cli));
  EXPECT_TRUE(log.wait_for("] [chat-sidecar] marker=inherited"));
  EXPECT_TRUE(log.contains("Sending init_session (request: " + init_id + ", session_id: None)"));
  // The resumed id is logged in its Some("...") form, a new session as None.
  EXPECT_TRUE(log.contains(R"(, session_id: Some("earlier-id")))"));
  EXPECT_TRUE(log.contains("Session started with Claude session ID: session-1"));
}

TEST_F(ChatManagerTest, FailedInitAnswersAreReportedAndRecordNoSession) {
  struct Case {
    const char* config;
    const char* want;
    std::chrono::milliseconds timeout;
  } cases[] = {
      {R"({"init":"silent"})", "Timeout waiting for Claude session ID", 1500ms},
      {R"({"init":"error"})", "Session init failed: no agent", 30s},
      {R"({"init":"no_session_id"})", "No session_id in init_session response", 30s},
      {R"({"init":"numeric_session_id"})", "No session_id in init_session response", 30s},
  };
  // Only the silent case reaches the timeout, so it gets 1.5 s to keep the test short; the others
  // fail long before 30 s.
  for (auto& c : cases) {
    use("fakeSidecar.mjs", c.config, {c.timeout});
    auto r = chat->start_session(*app, start_args());
    ASSERT_FALSE(r.ok()) << c.config;
    EXPECT_EQ(r.error(), c.want);
    EXPECT_FALSE(chat->has_session("session-1"));
    // No session was recorded, so the message fails without a write.
    EXPECT_EQ(chat->send_message(message("session-1", "x")).error(), "Session session-1 not found");
  }
}

TEST_F(ChatManagerTest, UnknownSessionsFailWithoutWritingAndStopForgetsOnce) {
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  EXPECT_EQ(chat->send_message(message("nope", "x")).error(), "Session nope not found");
  EXPECT_EQ(chat->update_document({"nope", "c", std::nullopt}).error(), "Session nope not found");
  EXPECT_EQ(chat->submit_tool_result({"nope", "r", nullptr}).error(), "Session nope not found");
  // Cancelling is written even for a session the shell does not know.
  EXPECT_TRUE(chat->cancel_request("nope").ok());

  EXPECT_TRUE(chat->stop_session("session-1").ok());
  auto second = chat->stop_session("session-1");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Session session-1 not found");

  // Only three lines arrived: the init, the cancel and the first stop, so neither the
  // unknown-session commands nor the second stop wrote anything.
  auto sent = res->wait_received(3);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1]["method"], "cancel_request");
  EXPECT_EQ(sent[2]["method"], "stop_session");
  // The stop request's id is "stop-" plus the session id.
  EXPECT_EQ(sent[2]["id"], "stop-session-1");
  EXPECT_TRUE(log.contains("Session session-1 stopped and removed"));
}

// Three threads start sessions at once; one spawn banner and one start-up line from the fake show
// that a single process served all three, and each still gets its own resumed id.
TEST_F(ChatManagerTest, OverlappingStartsSpawnOneProcess) {
  std::vector<std::thread> starts;
  std::vector<Result<std::string>> results(3, fail("not run"));
  for (int i = 0; i < 3; ++i)
    starts.emplace_back([&, i] { results[i] = chat->start_session(*app, start_args("resumed-" + std::to_string(i))); });
  for (auto& t : starts) t.join();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(results[i].ok()) << results[i].error();
    EXPECT_EQ(results[i].value(), "resumed-" + std::to_string(i));
  }
  EXPECT_EQ(count("SPAWNING SIDECAR PROCESS"), 1u);
  ASSERT_TRUE(log.wait_for("] [chat-sidecar] fake sidecar up"));
  EXPECT_EQ(count("] [chat-sidecar] fake sidecar up"), 1u);
}

// "!error too long" makes the fake answer the message with an error; the event after the greeting
// must be a chat-error for the session that sent it.
TEST_F(ChatManagerTest, ErrorResponsesReachTheSessionOfTheirRequest) {
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  ASSERT_TRUE(chat->send_message(message("session-1", "!error too long")).ok());
  auto ev = emitter.wait_for(2);
  // On failure the captured log is printed to show why.
  if (ev.size() != 2u)
    for (auto& l : log.lines()) std::cerr << l << "\n";
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].event, "chat-error");
  EXPECT_EQ(ev[1].payload.dump(), R"({"session_id":"session-1","error":"too long"})");
}

TEST_F(ChatManagerTest, StdoutFramingSkipsBlanksAndKeepsGoingAfterUnreadableOrOverlongLines) {
  ChatManagerOptions opts;
  opts.max_line_bytes = 200;
  use("fakeSidecar.mjs", "{}", opts);
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  // With a 200-byte limit the fake sends back: an empty line, "garbage", 300 'L's, a title ending
  // in CR LF, and a chunk with no session id.
  std::string lines =
      std::string("!emit \n") + "garbage\n" + std::string(300, 'L') + "\n" +
      R"({"jsonrpc":"2.0","method":"title_generated","params":{"session_id":"session-1","title":"T"}})" + "\r\n" +
      R"({"jsonrpc":"2.0","method":"stream_chunk","params":{"chunk":"z"}})";
  ASSERT_TRUE(chat->send_message(message("session-1", lines)).ok());
  auto ev = emitter.wait_for(3);
  // Three events: the greeting, the title and the chunk; the blank, unreadable and overlong lines
  // give none, and the lines after them are still read.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[1].payload.dump(), R"({"session_id":"session-1","title":"T"})");
  // A chunk without a session id is emitted under "unknown".
  EXPECT_EQ(ev[2].payload.dump(), R"({"session_id":"unknown","chunk":"z","done":false})");
  EXPECT_TRUE(log.contains("Failed to parse sidecar response: "));
  // "garbage" is shown by its 7 bytes.
  EXPECT_TRUE(log.contains(" - line: (7 bytes) not JSON"));
  EXPECT_EQ(count("Stdout received line (length 0)"), 0u);
  // The overlong line is reported once and never logged as received.
  EXPECT_EQ(count("Dropped a line from the sidecar longer than 200 bytes"), 1u);
  EXPECT_EQ(count("Stdout received line (length 300)"), 0u);
}

TEST_F(ChatManagerTest, StderrLinesAreCopiedAndCountedUntilTheSidecarEnds) {
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  // "!stderr" writes its text to stderr line by line, the empty line included.
  ASSERT_TRUE(chat->send_message(message("session-1", "!stderr one\n\ntwo")).ok());
  // "!exit 0" ends the sidecar, so its stderr reader reaches end of input and logs its count.
  ASSERT_TRUE(chat->send_message(message("session-1", "!exit 0")).ok());
  // The fake's greeting, "one", an empty line and "two".
  EXPECT_TRUE(log.wait_for("Sidecar stderr reader thread exiting (read 4 lines)"));
  EXPECT_TRUE(log.contains("] [chat-sidecar] one"));
  EXPECT_TRUE(log.contains("] [chat-sidecar] two"));
}

// Kills the sidecar and waits until it is a zombie (all its pipe ends closed) without
// reaping it: the manager must still learn its status. End of its stdout alone comes
// too early.
void kill_and_wait(int pid) {
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
}

TEST_F(ChatManagerTest, AKilledSidecarIsStartedAgainByTheNextWrite) {
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  auto pid = chat->sidecar_pid();
  ASSERT_TRUE(pid);
  kill_and_wait(*pid);
  // The reader's exit shows the manager has seen the end of the old sidecar's output before the
  // next write.
  ASSERT_TRUE(log.wait_for("Sidecar stdout reader thread exiting"));

  // The write starts a new sidecar, which knows nothing of the session: the message
  // fails with the words the interface answers by taking the session up again.
  EXPECT_EQ(chat->send_message(message("session-1", "anyone?")).error(), "Session session-1 not found");
  EXPECT_NE(chat->sidecar_pid(), pid);
  // The dead process's status is logged once, as a signal.
  EXPECT_EQ(count("Sidecar process has exited (status: signal: 9 (SIGKILL)), will respawn"), 1u);
  EXPECT_TRUE(chat->has_session("session-1"));  // death does not end a session
  // Taking the session up again under its own id starts it in the new sidecar.
  auto again = chat->start_session(*app, start_args("session-1"));
  ASSERT_TRUE(again.ok()) << again.error();
  ASSERT_TRUE(chat->send_message(message("session-1", "back")).ok());
  auto sent = res->wait_received(3);  // the first init, then the new sidecar's two lines
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1]["method"], "init_session");
  EXPECT_EQ(sent[1]["params"]["session_id"], "session-1");
  EXPECT_EQ(sent[2]["params"]["message"], "back");

  // A failed restart leaves the dead process in the slot, and the write says why.
  pid = chat->sidecar_pid();
  kill_and_wait(*pid);
  // The runtime is a symbolic link in the resources folder; removing it makes the next respawn
  // fail.
  auto node = res->dir() / "node" / sidecar_arch_name() / "node";
  auto node_target = std::filesystem::read_symlink(node);
  std::filesystem::remove(node);
  // The cancel needs a live sidecar, so it tries to respawn and fails naming the missing path.
  EXPECT_EQ(chat->cancel_request("session-1").error(), "Node.js binary not found at: " + node.string());
  EXPECT_EQ(chat->sidecar_pid(), pid);
  std::filesystem::create_symlink(node_target, node);
  EXPECT_TRUE(chat->cancel_request("session-1").ok());
  EXPECT_NE(chat->sidecar_pid(), pid);
  // Four banners: the first start, the respawn on the message, the failed attempt and the respawn
  // on the last cancel.
  EXPECT_EQ(count("SPAWNING SIDECAR PROCESS"), 4u);
}

// Three starts without resume give session-1 to session-3; stopping session-3 leaves two sessions
// to be told of the death.
TEST_F(ChatManagerTest, EverySessionOfADyingSidecarGetsAChatErrorOnce) {
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  ASSERT_TRUE(chat->stop_session("session-3").ok());  // a stopped session hears nothing
  // Chat errors as sorted "session: error" strings, so the order of emission does not matter.
  const auto errors = [&] {
    std::vector<std::string> out;
    for (auto& e : emitter.events())
      if (e.event == "chat-error")
        out.push_back(e.payload["session_id"].get<std::string>() + ": " + e.payload["error"].get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  };
  // Mid-turn, as during an agent-side tool: no answer and no done chunk will come.
  auto pid = chat->sidecar_pid();
  kill_and_wait(*pid);
  ASSERT_TRUE(log.wait_for("Sidecar stdout reader thread exiting"));
  const std::string died = kSidecarDied;
  // Each live session of the killed sidecar gets one error; the stopped one gets none.
  EXPECT_EQ(errors(), (std::vector<std::string>{"session-1: " + died, "session-2: " + died}));

  // Taken up again in a new sidecar, a session is told of that one's death only.
  ASSERT_TRUE(chat->start_session(*app, start_args("session-1")).ok());
  // "!exit 3" ends the second sidecar while session-1 lives in it.
  ASSERT_TRUE(chat->send_message(message("session-1", "!exit 3")).ok());
  ASSERT_TRUE(log.wait_for("Emitting error for session session-1: sidecar process ended"));
  // Waits up to 2 s for the second stdout reader to finish, so any extra error would have arrived.
  for (int i = 0; i < 200 && count("Sidecar stdout reader thread exiting") < 2; ++i) ::usleep(10 * 1000);
  // Only session-1, now in the second sidecar, gets a second error; session-2 belonged to the
  // first.
  EXPECT_EQ(errors(), (std::vector<std::string>{"session-1: " + died, "session-1: " + died, "session-2: " + died}));
}

TEST_F(ChatManagerTest, ClosingTheManagerIsNoDeathOfItsSessions) {
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  // Destroying the manager closes the sidecar's input, which must not be reported as a death.
  chat.reset();
  for (auto& e : emitter.events()) EXPECT_NE(e.event, "chat-error");
}

TEST_F(ChatManagerTest, AStartWaitingOnASidecarThatDiesFailsAtOnce) {
  // The fake exits instead of answering init; with a 50 s timeout, the quick failure shows the
  // start ends at the death, not at the timeout.
  use("fakeSidecar.mjs", R"({"init":"die"})", {std::chrono::seconds(50)});
  auto r = chat->start_session(*app, start_args());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Session init failed: Sidecar process exited before answering");
  EXPECT_FALSE(chat->has_session("session-1"));
}

TEST_F(ChatManagerTest, AttachmentsAreLoggedBySizeAndSentWhole) {
  ASSERT_TRUE(chat->start_session(*app, start_args()).ok());
  auto m = message("session-1", "see picture");
  // "aGVsbG8=" has one "=", so 8 / 4 * 3 - 1 = 5 bytes; "AAECAwQF" has none, so 6.
  m.attachments = std::vector<FileAttachment>{{"image/png", "aGVsbG8="}, {"application/pdf", "AAECAwQF"}};
  ASSERT_TRUE(chat->send_message(m).ok());
  auto sent = res->wait_received(2);
  ASSERT_EQ(sent.size(), 2u);
  // The sidecar gets the data unchanged; only the log shortens it.
  EXPECT_EQ(sent[1]["params"]["attachments"][0]["data"], "aGVsbG8=");
  EXPECT_TRUE(log.contains(
      R"j("attachments":[{"media_type":"image/png","data":"(5 bytes)"},{"media_type":"application/pdf","data":"(6 bytes)"}])j"));
  EXPECT_FALSE(log.contains("aGVsbG8=")) << "attachment data in the log";
  EXPECT_FALSE(log.contains("AAECAwQF")) << "attachment data in the log";
}

TEST_F(ChatManagerTest, ASidecarThatExitsAtOnceLeavesTheSlotEmpty) {
  use("fakeSidecar.mjs", "{}", {std::chrono::milliseconds(1500)});
  // Node.js itself can take longer than the 100 ms start-up wait on a busy machine,
  // so a shell script plays the runtime that dies at once.
  auto node = res->dir() / "node" / sidecar_arch_name() / "node";
  std::filesystem::remove(node);
  // A script that writes to stderr and exits with status 3 at once.
  std::ofstream(node) << "#!/bin/sh\necho bad start >&2\nexit 3\n";
  std::filesystem::permissions(node, std::filesystem::perms::owner_all);
  auto r = chat->start_session(*app, start_args());
  ASSERT_FALSE(r.ok());
  // The status is given as an exit status.
  EXPECT_EQ(r.error(), "Sidecar process exited immediately with status: exit status: 3");
  EXPECT_TRUE(log.contains("ERROR: Sidecar process exited immediately with status: exit status: 3"));
  // The slot is left empty, so there is no pid, and a later write fails with "Sidecar not running"
  // instead of respawning.
  EXPECT_FALSE(chat->sidecar_pid());
  EXPECT_EQ(chat->cancel_request("s").error(), "Sidecar not running");
}

TEST_F(ChatManagerTest, MissingOrBrokenResourcesFailTheStartBeforeAnyProcess) {
  struct Case {
    const char* relative;
    bool replace_with_plain_file;
    const char* prefix;
  } cases[] = {
      {"chat-sidecar.bundle.mjs", false, "Sidecar bundle not found at: "},
      {"node/ARCH/node", false, "Node.js binary not found at: "},
      {"claude-cli/cli.js", false, "Claude CLI not found at: "},
      {"node/ARCH/node", true, "Failed to spawn sidecar: Permission denied"},
  };
  for (auto& c : cases) {
    use("fakeSidecar.mjs", "{}");
    std::string rel = c.relative;
    // "ARCH" is replaced by the architecture folder name.
    if (auto at = rel.find("ARCH"); at != std::string::npos) rel.replace(at, 4, sidecar_arch_name());
    auto path = res->dir() / rel;
    std::filesystem::remove(path);
    // A missing file is named by its path; a plain file in place of the runtime fails the spawn
    // with the system's "Permission denied" and no path.
    std::string want = std::string(c.prefix) + (c.replace_with_plain_file ? "" : path.string());
    // Created without execute permission, so spawning it fails.
    if (c.replace_with_plain_file) std::ofstream(path) << "not a program\n";

    auto r = chat->start_session(*app, start_args());
    ASSERT_FALSE(r.ok()) << rel;
    EXPECT_EQ(r.error(), want);
    EXPECT_TRUE(log.contains("ERROR: " + want));
    // Every case fails before any process is recorded in the slot.
    EXPECT_FALSE(chat->sidecar_pid());
  }
}

}  // namespace
}  // namespace tessel
