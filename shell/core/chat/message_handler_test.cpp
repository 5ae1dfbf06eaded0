/*
 * Exercises handle_sidecar_message through a fixture that feeds lines into fresh RequestTables,
 * records every emitted event and captures the chat log. The tests cover several paths.
 * Notifications must turn into events whose payload members keep their order, and one message must
 * produce log lines in sequence. Lines that are refused, or that nobody acts on, must only be
 * logged. Responses must reach their waiter or their session, and an emitter that throws must not
 * stop the reader.
 */
#include <gtest/gtest.h>

#include "core/chat/chat_log_content.h"
#include "core/chat/message_handler.h"
#include "testing/chat_test_support.h"

namespace tessel {
namespace {

using testing::CaptureLog;
using testing::RecordingEmitter;

class MessageHandler : public ::testing::Test {
 protected:
  void feed(std::string_view line) { handle_sidecar_message(line, app, tables); }
  // Registers a waiter with generation 0, as a request that expects an answer would, and returns
  // its future so a test can see whether the handler fulfilled it.
  std::future<Result<Json>> wait_on(const std::string& id) {
    std::promise<Result<Json>> p;
    auto f = p.get_future();
    tables.pending_requests.emplace(id, PendingRequest{std::move(p)});
    return f;
  }

  CaptureLog log;
  RecordingEmitter emitter;
  AppHandle app{emitter, "/nowhere"};
  RequestTables tables;
};

TEST_F(MessageHandler, NotificationsBecomeEventsWithMembersInOrder) {
  // The cases cover several paths. A multi-byte chunk is counted in bytes: é takes two, so "héllo"
  // gives 6. Absent fields default to "unknown", "" and false. tool_use_info's tool_id lands in
  // request_id. A numeric session_id falls back to "unknown". In the last case the method wins
  // over a result and an id, and a non-object params yields the defaults.
  struct Case {
    const char* line;
    const char* event;
    const char* payload;
    const char* log;
  } cases[] = {
      {R"({"jsonrpc":"2.0","method":"stream_chunk","params":{"session_id":"s","chunk":"héllo","done":false}})",
       "chat-stream-chunk", R"({"session_id":"s","chunk":"héllo","done":false})",
       "Emitting stream_chunk - session: s, done: false, chunk length: 6"},
      {R"({"jsonrpc":"2.0","method":"stream_chunk","params":{"done":true}})", "chat-stream-chunk",
       R"({"session_id":"unknown","chunk":"","done":true})",
       "Emitting stream_chunk - session: unknown, done: true, chunk length: 0"},
      {R"({"jsonrpc":"2.0","method":"tool_request","params":{"session_id":"s","request_id":"r","tool_name":"t"}})",
       "chat-tool-request", R"({"session_id":"s","request_id":"r","tool_name":"t","tool_input":{}})",
       "Emitting tool_request - session: s, tool: t, request_id: r"},
      {R"({"jsonrpc":"2.0","method":"tool_use_info","params":{"session_id":"s","tool_id":"T","tool_name":"Read","tool_input":[1]}})",
       "chat-tool-use", R"({"session_id":"s","request_id":"T","tool_name":"Read","tool_input":[1]})",
       "Emitting tool_use_info - session: s, tool: Read, tool_id: T"},
      {R"({"jsonrpc":"2.0","method":"title_generated","params":{"session_id":7,"title":"Plan"}})",
       "chat-title-generated", R"({"session_id":"unknown","title":"Plan"})",
       "Emitting title_generated - session: unknown: (4 bytes)"},
      {R"({"jsonrpc":"2.0","method":"stream_chunk","params":"odd","result":{"x":1},"id":"i"})", "chat-stream-chunk",
       R"({"session_id":"unknown","chunk":"","done":false})", "has_result: true"},
  };
  // Each case must add exactly one event. Payloads are compared as dumped text, so member order
  // and the defaults for missing fields both count.
  for (auto& c : cases) {
    size_t before = emitter.events().size();
    feed(c.line);
    auto ev = emitter.events();
    ASSERT_EQ(ev.size(), before + 1) << c.line;
    EXPECT_EQ(ev.back().event, c.event);
    EXPECT_EQ(ev.back().payload.dump(), c.payload);
    // The last case checks the parsed-response line instead, which shows the result was seen yet
    // ignored.
    EXPECT_TRUE(log.contains(c.log)) << c.log;
  }
}

TEST_F(MessageHandler, LogsEachStepInOrder) {
  std::string line = R"({"jsonrpc":"2.0","method":"stream_chunk","params":{"session_id":"s","chunk":"ab"}})";
  feed(line);
  // The received line is logged with its byte count, and the chunk text appears only as its size.
  // done is absent, so it logs false.
  std::vector<std::string> want = {
      "Received from sidecar: (" + std::to_string(line.size()) +
          R"j( bytes) {"jsonrpc":"2.0","method":"stream_chunk","params":{"session_id":"s","chunk":"(2 bytes)"}})j",
      R"(Parsed response - method: Some("stream_chunk"), has_result: false, has_error: false)",
      "Emitting stream_chunk - session: s, done: false, chunk length: 2",
  };
  EXPECT_EQ(log.messages(), want);
}

TEST_F(MessageHandler, UnreadableOrInertLinesAreOnlyLogged) {
  auto waiting = wait_on("init-1");
  struct Case {
    std::string line;
    const char* error;  // why it cannot be read; nullptr for a line read but acted on by no one
  } cases[] = {
      {R"({"method":"stream_chunk","params":{"session_id":"s","chunk":"x"}})", "missing field `jsonrpc`"},
      {R"({"jsonrpc":"2.0","id":5,"result":{"session_id":"s"}})", "invalid type for `id`: integer, expected a string"},
      {R"({"jsonrpc":"2.0","id":"init-1"} {"jsonrpc":"2.0","id":"init-1","result":{}})",
       "[json.exception.parse_error.101] parse error at line 1, column 33: syntax error while parsing value - "
       "unexpected '{'; expected end of input"},
      {R"({"jsonrpc":"2.0","id":"init-1","result":null})", nullptr},  // null result
      {R"({"jsonrpc":"2.0","method":"stream_chunk"})", nullptr},      // no params
      {R"({"jsonrpc":"2.0","method":"mystery","params":{}})", nullptr},
  };
  // Three lines are refused: one has no jsonrpc member, one has a numeric id, and one holds two
  // objects. The parser rejects that last line as a whole, so the valid second object does not
  // release init-1. The other three parse but do nothing: a null result counts as absent, a
  // notification without params is dropped, and an unknown method is only logged.
  for (const auto& c : cases) {
    feed(c.line);
    std::string error = c.error ? c.error : "";
    // This expects content logging to be off, since only then does the handler log "not JSON" in
    // place of the parser's message.
    if (error.rfind("[json.exception", 0) == 0) error = "not JSON";  // the reader quotes the line
    // For the three inert lines, the expected text carries an empty error, and it must not appear
    // in the log.
    bool refused = log.contains("Failed to parse sidecar response: " + error + " - line: " + loggable_line(c.line));
    EXPECT_EQ(refused, c.error != nullptr) << c.line;
  }
  EXPECT_TRUE(emitter.events().empty());
  // A zero-length wait that times out shows that no value was ever set on init-1's future.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_TRUE(log.contains("Unhandled method: mystery"));
  // This line is logged for the null-result case, which has no method and counts as having no
  // result.
  EXPECT_TRUE(log.contains(R"(Parsed response - method: None, has_result: false, has_error: false)"));
}

TEST_F(MessageHandler, ResponsesReleaseTheirWaiterOrReachTheRightSession) {
  auto ok = wait_on("init-ok");
  auto bad = wait_on("init-bad");
  tables.request_sessions["send-1"] = "sess-A";
  tables.request_sessions["send-2"] = "sess-B";

  // Seven responses follow. There is a result and an error for the two waiters, and an error and a
  // result for the two recorded send requests. Last come an error for an unrecorded id, an error
  // with no id, and a result for an id with no waiter.
  feed(R"({"jsonrpc":"2.0","id":"init-ok","result":{"session_id":"S1"}})");
  feed(R"({"jsonrpc":"2.0","id":"init-bad","error":{"code":-32603,"message":"no agent"}})");
  feed(R"({"jsonrpc":"2.0","id":"send-1","error":{"code":1,"message":"too long"}})");
  feed(R"({"jsonrpc":"2.0","id":"send-2","result":{}})");
  feed(R"({"jsonrpc":"2.0","id":"stop-x","error":{"code":1,"message":"late"}})");
  feed(R"({"jsonrpc":"2.0","error":{"code":1,"message":"anonymous"}})");
  feed(R"({"jsonrpc":"2.0","id":"init-gone","result":{"session_id":"S9"}})");

  auto ok_r = ok.get();
  ASSERT_TRUE(ok_r.ok());
  EXPECT_EQ(ok_r.value()["session_id"], "S1");
  auto bad_r = bad.get();
  ASSERT_FALSE(bad_r.ok());
  // The waiter gets only the message. The error code is not part of the failure.
  EXPECT_EQ(bad_r.error(), "no agent");

  auto ev = emitter.events();
  // Only the three errors that nobody waits on become events. The error for init-bad fails its
  // waiter instead, and results never emit.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].payload.dump(), R"({"session_id":"sess-A","error":"too long"})");
  EXPECT_EQ(ev[1].payload.dump(), R"({"session_id":"unknown","error":"late"})");
  EXPECT_EQ(ev[2].payload.dump(), R"({"session_id":"unknown","error":"anonymous"})");
  for (auto& e : ev) EXPECT_EQ(e.event, "chat-error");
  EXPECT_TRUE(tables.pending_requests.empty());
  // send-1 is removed by the error path and send-2 by the result path.
  EXPECT_TRUE(tables.request_sessions.empty());
  EXPECT_TRUE(log.contains(R"(Handling result response - id: Some("init-ok"))"));
  EXPECT_TRUE(log.contains(R"(Error response - id: Some("send-1"), message: too long)"));
  EXPECT_TRUE(log.contains("Emitting error for session sess-A: too long"));
  EXPECT_TRUE(log.contains("Emitting error (no request id): anonymous"));
}

TEST_F(MessageHandler, AThrowingEmitterDoesNotStopTheReader) {
  struct Throwing : EventEmitter {
    void emit_all(const std::string&, const Json&) override { throw std::runtime_error("window gone"); }
  } throwing;
  AppHandle broken{throwing, "/nowhere"};
  // title_generated with empty params still emits, filled with defaults, so the throw reaches emit
  // and must be caught there.
  EXPECT_NO_THROW(
      handle_sidecar_message(R"({"jsonrpc":"2.0","method":"title_generated","params":{}})", broken, tables));
}

}  // namespace
}  // namespace tessel
