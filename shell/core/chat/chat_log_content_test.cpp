// The chat log keeps the shape of the conversation, not its words: checked on the
// lines a real ChatManager writes while talking to a fake sidecar.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/chat/chat_log_content.h"
#include "core/chat/chat_manager.h"
#include "testing/chat_test_support.h"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using testing::CaptureLog;
using testing::FakeResources;
using testing::RecordingEmitter;

// Sets TESSEL_CHAT_LOG_CONTENTS to `value`, or removes it for nullptr, for one scope. The
// destructor always removes it rather than putting back an earlier value, so every test here ends
// with contents hidden; the setting is read anew for each line, so a change applies from the next
// line on.
struct ContentsSetting {
  explicit ContentsSetting(const char* value) {
    if (value) ::setenv("TESSEL_CHAT_LOG_CONTENTS", value, 1);
    else ::unsetenv("TESSEL_CHAT_LOG_CONTENTS");
  }
  ~ContentsSetting() { ::unsetenv("TESSEL_CHAT_LOG_CONTENTS"); }
};

TEST(ChatLogContent, AConversationLeavesOnlyItsShapeInTheLog) {
  // Unset counts as off: only the exact value "1" lets contents through.
  ContentsSetting off(nullptr);
  CaptureLog log;
  RecordingEmitter emitter;
  FakeResources res;
  if (!res.has_node()) GTEST_SKIP() << "no Node.js on this machine";
  AppHandle app{emitter, res.dir()};
  ChatManager chat;

  // Each text is distinctive, so the search below finds any copy of it. "Salaries 2027" shows up
  // only as 13 bytes and "my opening words" as 16; "aGVsbG8=" is 8 Base64 characters with one "=",
  // so it decodes to 8 / 4 * 3 - 1 = 5 bytes.
  StartChatSessionArgs start{"doc-7",
                             "Salaries 2027",
                             "my opening words",
                             "claude-opus",
                             "/home/me/private",
                             std::nullopt,
                             std::vector<FileAttachment>{{"image/png", "aGVsbG8="}},
                             "default"};
  ASSERT_TRUE(chat.start_session(app, start).ok());
  // The fake sidecar answers with an answer and a title made from the conversation.
  std::string script =
      std::string("!emit ") +
      R"j({"jsonrpc":"2.0","method":"stream_chunk","params":{"session_id":"session-1","chunk":"the agent's answer","done":false}})j" +
      "\n" +
      R"j({"jsonrpc":"2.0","method":"tool_request","params":{"session_id":"session-1","request_id":"rq-9","tool_name":"insert_line","tool_input":{"line":3,"text":"agent text"}}})j" +
      "\n" +
      R"j({"jsonrpc":"2.0","method":"title_generated","params":{"session_id":"session-1","title":"Secret plans"}})j";
  // The message starts with "!emit", so the fake sends the three JSON lines after it back as if
  // they came from the agent; the message itself, "!emit" included, must stay out of the log.
  ASSERT_TRUE(chat.send_message({"session-1", script, std::nullopt, std::nullopt, std::nullopt, std::nullopt}).ok());
  // Four events: the fake's greeting chunk for the new session, then the chunk, the tool request
  // and the title.
  ASSERT_EQ(emitter.wait_for(4).size(), 4u);
  Json result = {{"success", true}, {"content", "line 1: the document's salary table"}};
  ASSERT_TRUE(chat.submit_tool_result({"session-1", "rq-9", result}).ok());
  ASSERT_EQ(res.wait_received(3).size(), 3u);
  // The title is the last thing emitted; once its line is logged, the whole exchange is there to
  // be searched.
  ASSERT_TRUE(log.wait_for("Emitting title_generated"));

  for (const char* words : {"my opening words", "Salaries 2027", "aGVsbG8=", "/home/me/private", "agent's answer",
                            "agent text", "Secret plans", "salary table", "!emit"}) {
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(words), std::string::npos) << words << " in: " << line;
  }
  // What a diagnosis needs is still there: methods, ids, tool names, sizes.
  EXPECT_TRUE(log.contains(R"j("method":"init_session")j"));
  EXPECT_TRUE(log.contains(R"j("document_public_id":"doc-7","document_title":"(13 bytes)","message":"(16 bytes)")j"));
  EXPECT_TRUE(log.contains(R"j("attachments":[{"media_type":"image/png","data":"(5 bytes)"}])j"));
  EXPECT_TRUE(log.contains(R"j("method":"tool_result")j"));
  EXPECT_TRUE(log.contains(R"j("request_id":"rq-9")j"));
  // Numbers stay in a nested object; "text" is not a kept member, so "agent text" becomes its 10
  // bytes.
  EXPECT_TRUE(log.contains(R"j("tool_name":"insert_line","tool_input":{"line":3,"text":"(10 bytes)"})j"));
  EXPECT_TRUE(log.contains("Emitting tool_request - session: session-1, tool: insert_line, request_id: rq-9"));
  EXPECT_TRUE(log.contains("Emitting title_generated - session: session-1: (12 bytes)"));
}

TEST(ChatLogContent, TheDebugSettingLetsTheWordsThroughButNeverAttachmentData) {
  Json request = {{"jsonrpc", "2.0"},
                  {"id", "send-1"},
                  {"method", "send_message"},
                  {"params",
                   {{"session_id", "s"},
                    {"message", "hello there"},
                    {"attachments", Json::array({{{"media_type", "image/png"}, {"data", "AAECAwQF"}}})}}}};
  {
    // Any value but "1", "0" included, leaves contents hidden.
    ContentsSetting off("0");
    // "hello there" is 11 bytes; "AAECAwQF" is 8 Base64 characters with no padding, so 8 / 4 * 3 =
    // 6 bytes.
    EXPECT_EQ(
        loggable_message(request),
        R"j({"jsonrpc":"2.0","id":"send-1","method":"send_message","params":{"session_id":"s","message":"(11 bytes)",)j"
        R"j("attachments":[{"media_type":"image/png","data":"(6 bytes)"}]}})j");
    EXPECT_EQ(loggable_line("not json at all"), "(15 bytes) not JSON");
  }
  {
    ContentsSetting on("1");
    // With contents on, the words come through, but "data" is still replaced by its decoded size.
    EXPECT_EQ(
        loggable_message(request),
        R"j({"jsonrpc":"2.0","id":"send-1","method":"send_message","params":{"session_id":"s","message":"hello there",)j"
        R"j("attachments":[{"media_type":"image/png","data":"(6 bytes)"}]}})j");
    EXPECT_EQ(loggable_line("not json at all"), "(15 bytes) not json at all");
    EXPECT_EQ(loggable_text("Secret plans"), "Secret plans");
  }
}

TEST(ChatLogContent, ErrorTextsOfTheSidecarStayButAUserMessageNamedMessageDoesNot) {
  ContentsSetting off(nullptr);
  // Inside the top-level "error" member, "message" is the sidecar's own text and stays; the
  // numeric code stays as every number does.
  EXPECT_EQ(loggable_line(R"j({"jsonrpc":"2.0","id":"i","error":{"code":-32603,"message":"Session s not found"}})j"),
            R"j((82 bytes) {"jsonrpc":"2.0","id":"i","error":{"code":-32603,"message":"Session s not found"}})j");
  // "message" under "result" is hidden as 7 bytes, and an "error" below the top level is not the
  // response's error, so its "x" is hidden as well.
  EXPECT_EQ(loggable_line(R"j({"jsonrpc":"2.0","id":"i","result":{"message":"private","error":"x"}})j"),
            R"j((69 bytes) {"jsonrpc":"2.0","id":"i","result":{"message":"(7 bytes)","error":"(1 bytes)"}})j");
}

}  // namespace
}  // namespace tessel
