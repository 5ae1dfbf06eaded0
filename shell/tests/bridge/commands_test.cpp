/*
 * Exercises the command table through CommandDispatcher. The Fixture wires a dispatcher to a
 * silent emitter, a fresh OAuthState, a ChatManager and a launcher that records every target, and
 * call turns the dispatcher's callback-style result into a blocking return. The tests pin exact
 * error strings for unknown names and for argument decoding, check ArgDecoder's optional-argument
 * rules directly, and run the verifier and open_url commands end to end.
 */
#include "core/bridge/commands.h"
#include "core/bridge/arg_decoder.h"

#include <gtest/gtest.h>

#include <future>

namespace tessel {
namespace {

struct NullEmitter : EventEmitter {
  void emit_all(const std::string&, const Json&) override {}
};
struct RecordingLauncher : Launcher {
  std::vector<std::string> opened;
  Result<void> open(const std::string& t) override {
    opened.push_back(t);
    if (t == "https://nowhere") return fail("xdg-open exited with status 4");
    return {};
  }
};

struct Fixture : ::testing::Test {
  NullEmitter events;
  AppHandle app{events, "/nonexistent"};
  OAuthState oauth;
  ChatManager chat;
  RecordingLauncher launcher;
  // Declared last so that every service it refers to is already constructed, since members are
  // built in declaration order.
  CommandDispatcher dispatcher{CommandServices{app, oauth, chat, launcher}, 2};

  // Blocks on a promise that the dispatcher's completion callback fulfils. Capturing p by
  // reference is sound because f.get() does not return until the callback has run.
  Result<Json> call(const std::string& name, const Json& args) {
    std::promise<Result<Json>> p;
    auto f = p.get_future();
    dispatcher.dispatch(name, args, [&p](Result<Json> r) { p.set_value(std::move(r)); });
    return f.get();
  }
};

TEST_F(Fixture, UnknownAndWrongCaseNamesAreNotFound) {
  // Lookup is exact: a different case or a trailing space is as unknown as a made-up name, and the
  // error repeats the name exactly as given.
  for (const char* name : {"nope", "Open_URL", "open_url "}) {
    auto r = call(name, Json::object());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), std::string("command ") + name + " not found");
  }
}

TEST_F(Fixture, ArgumentDecodingFailuresNameKeyAndCommand) {
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // Each error has the form "invalid args `key` for command `name`: reason". The reason is either
  // a missing required key or a type mismatch that names the JSON type and value found.
  const std::vector<Case> cases = {
      {"open_url", Json::object(), "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", Json{{"url", 5}}, "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {"start_chat_session", Json{{"documentPublicId", "d"}, {"documentTitle", "t"}, {"message", "m"}},
       "invalid args `model` for command `start_chat_session`: command start_chat_session missing required key model"},
      {"start_chat_session", Json{{"documentPublicId", "d"}, {"documentTitle", "t"}, {"message", "m"}, {"model", nullptr}},
       "invalid args `model` for command `start_chat_session`: invalid type: null, expected a string"},
      // The first failing key in table order is the one reported.
      {"start_chat_session", Json{{"model", 1}}, "invalid args `documentPublicId` for command `start_chat_session`: command start_chat_session missing required key documentPublicId"},
      {"submit_chat_tool_result", Json{{"sessionId", "s"}, {"requestId", "r"}},
       "invalid args `result` for command `submit_chat_tool_result`: command submit_chat_tool_result missing required key result"},
      {"send_chat_message", Json{{"sessionId", "s"}, {"message", "m"}, {"attachments", Json::array({Json{{"media_type", "image/png"}}})}},
       "invalid args `attachments` for command `send_chat_message`: missing field `data`"},
      {"send_chat_message", Json{{"sessionId", "s"}, {"message", "m"}, {"attachments", Json::array({Json{{"media_type", "a"}, {"data", 3}}})}},
       "invalid args `attachments` for command `send_chat_message`: invalid type: integer `3`, expected a string"},
      {"send_chat_message", Json{{"sessionId", "s"}, {"message", "m"}, {"permissionMode", true}},
       "invalid args `permissionMode` for command `send_chat_message`: invalid type: boolean `true`, expected a string"},
      {"stop_chat_session", Json::array(), "invalid args `sessionId` for command `stop_chat_session`: command stop_chat_session missing required key sessionId"},
  };
  // Both the failure and the exact message are checked. args.dump() is streamed so a failing case
  // shows which input produced it.
  for (const auto& c : cases) {
    auto r = call(c.command, c.args);
    ASSERT_FALSE(r.ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(r.error(), c.error) << c.args.dump();
  }
}

// For optional arguments, an explicit null is treated like an absent key. Attachments decode into
// media_type and data, and other members such as name are ignored. A required JSON value argument,
// by contrast, accepts null as a real value.
TEST(ArgDecoding, OptionalNullAndAbsentAreAlikeAndExtraMembersDropped) {
  Json a = Json{{"sessionId", "s"}, {"message", "m"}, {"model", nullptr}, {"attachments", nullptr}};
  Json b = Json{{"sessionId", "s"}, {"message", "m"}};
  for (const Json& args : {a, b}) {
    ArgDecoder d("send_chat_message", args);
    EXPECT_FALSE(d.optional_string("model").value().has_value());
    EXPECT_FALSE(d.optional_attachments("attachments").value().has_value());
  }
  Json with = Json{{"attachments", Json::array({Json{{"media_type", "application/pdf"}, {"data", "QUJD"}, {"name", "x"}}})}};
  ArgDecoder d("send_chat_message", with);
  auto list = d.optional_attachments("attachments");
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list.value()->size(), 1u);
  EXPECT_EQ((*list.value())[0].media_type, "application/pdf");
  EXPECT_EQ((*list.value())[0].data, "QUJD");
  // JSON value arguments take null as a value.
  const Json null_result = Json{{"result", nullptr}};
  ArgDecoder r("submit_chat_tool_result", null_result);
  EXPECT_TRUE(r.value("result").ok());
}

// get_code_verifier fails until a verifier is set, and clearing can be repeated, with both clears
// returning null. open_url passes an allowed address to the launcher unchanged and refuses
// anything not http, https or mailto without calling the launcher, including a bare path and an
// address with an embedded newline. Launcher errors come back prefixed with "Failed to open URL:
// ".
TEST_F(Fixture, VerifierCommandsAndOpenUrl) {
  auto before = call("get_code_verifier", Json::object());
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error(), "No code verifier found");
  oauth.set_verifier("abc");
  EXPECT_EQ(call("get_code_verifier", Json::object()).value(), Json("abc"));
  EXPECT_EQ(call("clear_code_verifier", Json::object()).value(), Json(nullptr));
  EXPECT_EQ(call("clear_code_verifier", Json::object()).value(), Json(nullptr));
  EXPECT_EQ(call("get_code_verifier", Json::object()).error(), "No code verifier found");

  EXPECT_EQ(call("open_url", Json{{"url", "https://example.com/a b"}}).value(), Json(nullptr));
  EXPECT_EQ(launcher.opened, std::vector<std::string>{"https://example.com/a b"});
  for (const char* url : {"/tmp/some file.txt", "file:///etc/passwd", "tel:123", "https://x\n--help"}) {
    auto refused = call("open_url", Json{{"url", url}});
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.error(), "Failed to open URL: only http, https and mailto addresses are opened");
  }
  // Still one entry, so none of the refused addresses reached the launcher.
  EXPECT_EQ(launcher.opened.size(), 1u);
  auto failed = call("open_url", Json{{"url", "https://nowhere"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to open URL: xdg-open exited with status 4");
}

}  // namespace
}  // namespace tessel
