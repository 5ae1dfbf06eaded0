/*
 * Tests command dispatch and argument decoding against in-memory fakes: a launcher that records
 * every address and fails on one, and an emitter that drops events. Fixture::call blocks on a
 * promise until the reply comes, so UiThread, Ordered and Async commands are all checked the same
 * way. ServiceFixture adds a settings file in a temporary folder. It tests the server-address
 * commands and checks that browser sign-in only goes to the address the run started with.
 */
#include "core/bridge/commands.h"
#include "core/bridge/arg_decoder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <memory>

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
  // Only the four required services are given; agent, login, service and session stay null. The
  // pool has two worker threads.
  CommandDispatcher dispatcher{CommandServices{app, oauth, chat, launcher}, 2};

  // The reply captures the stack promise by reference. f.get() waits for that reply, so the
  // promise outlives it even when it comes from a worker thread.
  Result<Json> call(const std::string& name, const Json& args) {
    std::promise<Result<Json>> p;
    auto f = p.get_future();
    dispatcher.dispatch(name, args, [&p](Result<Json> r) { p.set_value(std::move(r)); });
    return f.get();
  }
};

TEST_F(Fixture, UnknownAndWrongCaseNamesAreNotFound) {
  // An unknown name, a wrong-case name and a name with a trailing space all miss, because lookup
  // is exact.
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
  // Each error has the form "invalid args `key` for command `name`: " followed by the reason from
  // the decoder.
  const std::vector<Case> cases = {
      {"open_url", Json::object(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"open_url", Json{{"url", 5}},
       "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {"start_chat_session", Json{{"documentPublicId", "d"}, {"documentTitle", "t"}, {"message", "m"}},
       "invalid args `model` for command `start_chat_session`: command start_chat_session missing required key model"},
      {"start_chat_session",
       Json{{"documentPublicId", "d"}, {"documentTitle", "t"}, {"message", "m"}, {"model", nullptr}},
       "invalid args `model` for command `start_chat_session`: invalid type: null, expected a string"},
      // The first failing key in table order is the one reported.
      {"start_chat_session", Json{{"model", 1}},
       "invalid args `documentPublicId` for command `start_chat_session`: command start_chat_session missing required "
       "key documentPublicId"},
      {"submit_chat_tool_result", Json{{"sessionId", "s"}, {"requestId", "r"}},
       "invalid args `result` for command `submit_chat_tool_result`: command submit_chat_tool_result missing required "
       "key result"},
      {"send_chat_message",
       Json{{"sessionId", "s"}, {"message", "m"}, {"attachments", Json::array({Json{{"media_type", "image/png"}}})}},
       "invalid args `attachments` for command `send_chat_message`: missing field `data`"},
      {"send_chat_message",
       Json{{"sessionId", "s"},
            {"message", "m"},
            {"attachments", Json::array({Json{{"media_type", "a"}, {"data", 3}}})}},
       "invalid args `attachments` for command `send_chat_message`: invalid type: integer `3`, expected a string"},
      {"send_chat_message", Json{{"sessionId", "s"}, {"message", "m"}, {"permissionMode", true}},
       "invalid args `permissionMode` for command `send_chat_message`: invalid type: boolean `true`, expected a "
       "string"},
      {"stop_chat_session", Json::array(),
       "invalid args `sessionId` for command `stop_chat_session`: command stop_chat_session missing required key "
       "sessionId"},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.args);
    // The arguments are printed on failure, because several cases share a command.
    ASSERT_FALSE(r.ok()) << c.command << " " << c.args.dump();
    EXPECT_EQ(r.error(), c.error) << c.args.dump();
  }
}

// Null and absent optional members both decode to no value, and an unknown member such as "name"
// in an attachment is ignored.
TEST(ArgDecoding, OptionalNullAndAbsentAreAlikeAndExtraMembersDropped) {
  Json a = Json{{"sessionId", "s"}, {"message", "m"}, {"model", nullptr}, {"attachments", nullptr}};
  Json b = Json{{"sessionId", "s"}, {"message", "m"}};
  for (const Json& args : {a, b}) {
    ArgDecoder d("send_chat_message", args);
    EXPECT_FALSE(d.optional_string("model").value().has_value());
    EXPECT_FALSE(d.optional_attachments("attachments").value().has_value());
  }
  Json with =
      Json{{"attachments", Json::array({Json{{"media_type", "application/pdf"}, {"data", "QUJD"}, {"name", "x"}}})}};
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

TEST_F(Fixture, VerifierCommandsAndOpenUrl) {
  // Before any verifier is set, the command fails with the fixed text.
  auto before = call("get_code_verifier", Json::object());
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error(), "No code verifier found");
  oauth.set_verifier("abc");
  EXPECT_EQ(call("get_code_verifier", Json::object()).value(), Json("abc"));
  EXPECT_EQ(call("clear_code_verifier", Json::object()).value(), Json(nullptr));
  // A second clear still succeeds, which shows that clearing works on empty state.
  EXPECT_EQ(call("clear_code_verifier", Json::object()).value(), Json(nullptr));
  EXPECT_EQ(call("get_code_verifier", Json::object()).error(), "No code verifier found");

  // The space passes through, and the launcher gets the exact string.
  EXPECT_EQ(call("open_url", Json{{"url", "https://example.com/a b"}}).value(), Json(nullptr));
  EXPECT_EQ(launcher.opened, std::vector<std::string>{"https://example.com/a b"});
  // A bare path, a file URL, tel, and an https address with a newline are all refused; the count
  // check below shows none reached the launcher.
  for (const char* url : {"/tmp/some file.txt", "file:///etc/passwd", "tel:123", "https://x\n--help"}) {
    auto refused = call("open_url", Json{{"url", url}});
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.error(), "Failed to open URL: only http, https and mailto addresses are opened");
  }
  EXPECT_EQ(launcher.opened.size(), 1u);
  // The launcher's own failure reaches the caller with the "Failed to open URL: " prefix.
  auto failed = call("open_url", Json{{"url", "https://nowhere"}});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to open URL: xdg-open exited with status 4");
}

// The server address: set from the page only through its checked command, and the
// browser sign-in goes to the server this run started with, whatever the page says.
struct ServiceFixture : Fixture {
  std::filesystem::path root;
  std::unique_ptr<ServiceAddress> service;
  std::unique_ptr<CommandDispatcher> with_service;
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-commands-XXXXXX";
    root = ::mkdtemp(tmpl);
    {
      // This earlier instance saves 8788 to the settings file and is then destroyed. The next
      // instance, whose build default is 8787, starts from the saved 8788.
      ServiceAddress earlier(root / "settings.json", "http://127.0.0.1:8787");
      ASSERT_TRUE(earlier.set("http://127.0.0.1:8788").ok());
    }
    service = std::make_unique<ServiceAddress>(root / "settings.json", "http://127.0.0.1:8787");
    // Only the service address is given, and agent, login and session stay null.
    with_service = std::make_unique<CommandDispatcher>(
        CommandServices{app, oauth, chat, launcher, nullptr, nullptr, service.get()}, 2);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  Result<Json> call_s(const std::string& name, const Json& args) {
    std::promise<Result<Json>> p;
    auto f = p.get_future();
    with_service->dispatch(name, args, [&p](Result<Json> r) { p.set_value(std::move(r)); });
    return f.get();
  }
};

TEST_F(ServiceFixture, AddressCommandsCheckTheirArgumentsAndTheAddress) {
  // isDefault is false because the saved 8788 differs from the default 8787.
  auto now = call_s("get_service_address", Json::object());
  ASSERT_TRUE(now.ok()) << now.error();
  EXPECT_EQ(now.value()["activeServiceUrl"], "http://127.0.0.1:8788");
  EXPECT_EQ(now.value()["isDefault"], false);

  const std::pair<Json, std::string> refused[] = {
      {Json{{"serviceUrl", 5}},
       "invalid args `serviceUrl` for command `set_service_address`: invalid type: integer `5`, expected a string"},
      {Json{{"serviceUrl", "https://a:b@team.example"}}, "The address must not contain a user name or password."},
      {Json{{"serviceUrl", "https://team.example/../x"}}, "The address's path may hold only plain folder names."},
  };
  for (const auto& [args, error] : refused) {
    auto r = call_s("set_service_address", args);
    ASSERT_FALSE(r.ok()) << args.dump();
    EXPECT_EQ(r.error(), error);
  }
  auto set = call_s("set_service_address", Json{{"serviceUrl", "https://Team.Example"}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(set.value()["serviceUrl"], "https://team.example");
  EXPECT_EQ(set.value()["restartNeeded"], true);
  // Null resets to the build default 8787, which reports isDefault true.
  auto back = call_s("set_service_address", Json{{"serviceUrl", nullptr}});
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value()["serviceUrl"], "http://127.0.0.1:8787");
  EXPECT_EQ(back.value()["isDefault"], true);

  // call goes through the plain fixture's dispatcher, which has no service address.
  auto none = call("set_service_address", Json{{"serviceUrl", "https://team.example"}});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "The server address is not available in this build");
}

TEST_F(ServiceFixture, BrowserSignInGoesOnlyToTheServerThisRunStartedWith) {
  // Even the build default 8787 is refused, because this run started with the saved 8788.
  for (const char* other : {"http://127.0.0.1:8787", "https://evil.example", "not an address"}) {
    auto r = call_s("start_oauth_flow", Json{{"apiUrl", other}});
    ASSERT_FALSE(r.ok()) << other;
    EXPECT_EQ(r.error(), "The app's server is http://127.0.0.1:8788; restart Tessel Docs to sign in to it.");
  }
  EXPECT_TRUE(launcher.opened.empty());
  // An upper-case scheme and a trailing slash still match 8788. rfind(..., 0) == 0 checks that the
  // opened address starts with the login path.
  auto ok = call_s("start_oauth_flow", Json{{"apiUrl", "HTTP://127.0.0.1:8788/"}});
  ASSERT_TRUE(ok.ok()) << ok.error();
  ASSERT_EQ(launcher.opened.size(), 1u);
  EXPECT_EQ(launcher.opened[0].rfind("http://127.0.0.1:8788/auth/login?redirect_uri=", 0), 0u) << launcher.opened[0];
}

}  // namespace
}  // namespace tessel
