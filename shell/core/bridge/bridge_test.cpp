#include "core/bridge/bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "core/bridge/bridge_message.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Wraps inner in depth arrays, e.g. nested(2) is "[[1]]".
std::string nested(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(BridgeMessage, DecodesOrRefusesWithAClearText) {
  struct Case {
    std::string body;
    std::string error;  // empty: accepted
  };
  // Depth counts the outer object and args too: nested(126) inside them makes 128 levels and
  // passes, while nested(127) makes 129 and is refused. The 200000-deep bodies are refused by the
  // bracket scan before the parser sees them.
  const std::vector<Case> cases = {
      {R"({"cmd":"open_url","args":{"url":"https://x.y"}})", ""},
      {R"({"cmd":"get_code_verifier"})", ""},
      {R"({"cmd":"get_code_verifier","args":null})", ""},
      {R"({"cmd":"x","args":{"deep":)" + nested(126) + "}}", ""},              // 128 levels in all
      {R"({"cmd":"x","args":{"s":")" + std::string(500, '[') + R"("}})", ""},  // brackets in a string
      {R"({"cmd":"x","args":{"deep":)" + nested(127) + "}}",
       "malformed bridge message: JSON nested deeper than 128 levels"},
      {nested(200000), "malformed bridge message: JSON nested deeper than 128 levels"},
      {std::string(200000, '{'), "malformed bridge message: JSON nested deeper than 128 levels"},
      {R"({"cmd":"x","args":[1]})", "malformed bridge message: `args` of x must be an object"},
      {R"({"cmd":"x","args":"a"})", "malformed bridge message: `args` of x must be an object"},
      {R"({"args":{}})", "malformed bridge message: `cmd` must be a string"},
      {R"({"cmd":5})", "malformed bridge message: `cmd` must be a string"},
      {R"(["cmd"])", "malformed bridge message: not a JSON object"},
  };
  for (const auto& c : cases) {
    auto r = parse_bridge_message(c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << c.body.substr(0, 80) << " -> " << (r.ok() ? "" : r.error());
      if (r.ok()) EXPECT_TRUE(r->args.is_object());
    } else {
      ASSERT_FALSE(r.ok()) << c.body.substr(0, 80);
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // These pass the depth scan and fail in the parser: empty, truncated and invalid UTF-8 bodies.
  for (const char* body : {"", "{", "{\"cmd\":\"x\"", "\xff", "{\"cmd\":\"\xc3\"}"}) {
    auto r = parse_bridge_message(body);
    ASSERT_FALSE(r.ok()) << body;
    EXPECT_EQ(r.error().rfind("malformed bridge message: invalid JSON: ", 0), 0u) << r.error();
  }
}

TEST(BridgeMessage, ReplyEnvelopeKeepsTheErrorTextAndSurvivesBadUtf8) {
  EXPECT_EQ(reply_envelope(Json("v")), R"({"ok":true,"value":"v"})");
  EXPECT_EQ(reply_envelope(Json(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope(fail("No code verifier found")), R"({"ok":false,"error":"No code verifier found"})");
  // A lone 0xFF byte comes back as the replacement character U+FFFD instead of failing the dump.
  EXPECT_EQ(reply_envelope(fail("bad \xff byte")), "{\"ok\":false,\"error\":\"bad \xef\xbf\xbd byte\"}");
}

// Records only the event names.
struct NullEmitter : EventEmitter {
  std::vector<std::string> events;
  void emit_all(const std::string& e, const Json&) override { events.push_back(e); }
};
// Records each address instead of opening it, and always succeeds.
struct NoLauncher : Launcher {
  std::vector<std::string> opened;
  Result<void> open(const std::string& t) override {
    opened.push_back(t);
    return {};
  }
};
struct FakeWindow : WindowFacilities {
  Result<Json> query(std::string_view) override { return Json(1); }
  Result<void> start_dragging() override { return {}; }
  Result<void> toggle_maximize() override { return {}; }
  Result<void> toggle_devtools() override { return {}; }
};
// Every dialog replies at once. save_file answers with save_answer, so a test can stand in for the
// user's choice.
struct FakeDialogs : DialogFacilities {
  std::vector<FileDialogOptions> files;
  std::vector<MessageDialogOptions> messages;
  void open_file(const FileDialogOptions& o, CommandReply r) override { files.push_back(o), r(Json(nullptr)); }
  Json save_answer = nullptr;  // the path the "user" picks, or null for cancel
  void save_file(const FileDialogOptions& o, CommandReply r) override { files.push_back(o), r(save_answer); }
  void message(const MessageDialogOptions& o, CommandReply r) override { messages.push_back(o), r(Json(nullptr)); }
};

struct BridgeFixture : ::testing::Test {
  fs::path home;
  NullEmitter events;
  AppHandle app{events, "/nonexistent"};
  OAuthState oauth;
  ChatManager chat;
  NoLauncher launcher;
  FakeWindow window;
  FakeDialogs dialogs;
  WorkerPool pool{2};
  CommandDispatcher dispatcher{CommandServices{app, oauth, chat, launcher}, 2};
  std::unique_ptr<Builtins> builtins;
  std::unique_ptr<Bridge> bridge;

  void SetUp() override {
    // mkdtemp replaces the X's with a unique name and creates the folder; this folder alone is the
    // write scope.
    char tmpl[] = "/tmp/tessel-bridge-XXXXXX";
    home = mkdtemp(tmpl);
    builtins = std::make_unique<Builtins>(ProductIdentity{"Tessel Docs", "0.1.19"}, WriteScope{{home}}, launcher,
                                          events, window, dialogs, pool);
    bridge = std::make_unique<Bridge>(OriginPolicy{{"app://localhost"}}, dispatcher, *builtins);
  }
  void TearDown() override { fs::remove_all(home); }

  struct Answer {
    Result<Json> result;
    std::thread::id thread;
  };
  // Defaults to the app's own origin and page, so callers pass other values only to check
  // refusals.
  Answer send(const Json& msg, std::string_view origin = "app://localhost",
              std::string_view main = "app://localhost/index.html") {
    std::promise<Answer> p;
    auto f = p.get_future();
    std::string body = msg.dump();
    bridge->handle(MessageSource{origin, main}, body, [&p](Result<Json> r) {
      p.set_value({std::move(r), std::this_thread::get_id()});
    });
    // Blocks until the reply arrives, so a handler that never replies would hang the test.
    return f.get();
  }
};

TEST_F(BridgeFixture, APathPickedInTheSaveDialogIsWritableOnceEvenInASubFolder) {
  fs::create_directories(home / "Projects/trip");
  const std::string picked = (home / "Projects/trip/plan.md").string();
  auto write = [&](const std::string& path) {
    return send({{"cmd", "builtin:fs.writeTextFile"}, {"args", {{"path", path}, {"contents", "# Plan\n"}}}}).result;
  };
  // The path is inside the scope but not yet picked, so the write is refused.
  EXPECT_FALSE(write(picked).ok()) << "not picked yet";

  dialogs.save_answer = picked;
  auto chosen = send({{"cmd", "builtin:dialog.save"}, {"args", {{"defaultPath", "plan.md"}}}}).result;
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen.value(), Json(picked));
  EXPECT_FALSE(write((home / "Projects/trip/other.md").string()).ok()) << "only the picked path";
  // The path with ".." names the picked file, so it uses the one-time grant.
  EXPECT_TRUE(write((home / "Projects/trip/../trip/plan.md").string()).ok()) << "the same file, written once";
  // "# Plan\n" is seven bytes.
  EXPECT_EQ(fs::file_size(picked), 7u);
  EXPECT_FALSE(write(picked).ok()) << "the grant is used up";

  // A cancelled dialog grants nothing.
  dialogs.save_answer = nullptr;
  ASSERT_TRUE(send({{"cmd", "builtin:dialog.save"}, {"args", Json::object()}}).result.ok());
  EXPECT_FALSE(write(picked).ok());
}

TEST_F(BridgeFixture, MessagesFromOtherOriginsAreRefusedBeforeAnythingRuns) {
  const Json write{{"cmd", "builtin:fs.writeTextFile"},
                   {"args", {{"path", (home / "pwned.txt").string()}, {"contents", "x"}}}};
  const std::string refused = "bridge message refused: it does not come from the app's own pages";
  struct Case {
    const char* frame;
    const char* main;
  };
  // Covers a foreign frame, the "null" and empty origins, and an app frame under a foreign or
  // empty main-frame address.
  for (const Case& c : {Case{"https://evil.example", "app://localhost/index.html"},
                        Case{"null", "app://localhost/index.html"}, Case{"", "app://localhost/index.html"},
                        Case{"app://localhost", "https://evil.example/"}, Case{"app://localhost", ""}}) {
    auto a = send(write, c.frame, c.main);
    ASSERT_FALSE(a.result.ok()) << c.frame << " " << c.main;
    EXPECT_EQ(a.result.error(), refused);
  }
  // No refused message wrote anything; the same message from the app origin then succeeds.
  EXPECT_FALSE(fs::exists(home / "pwned.txt"));
  EXPECT_TRUE(send(write).result.ok());
  EXPECT_TRUE(fs::exists(home / "pwned.txt"));
}

TEST_F(BridgeFixture, RoutesBuiltinsAndCommands) {
  EXPECT_EQ(send({{"cmd", "builtin:app.getName"}}).result.value(), Json("Tessel Docs"));
  // Unprefixed names go to the command dispatcher, whose error text reaches the reply unchanged.
  EXPECT_EQ(send({{"cmd", "get_code_verifier"}}).result.error(), "No code verifier found");
  EXPECT_EQ(send({{"cmd", "builtin:fs.readFile"}, {"args", {{"path", "/etc/passwd"}}}}).result.error(),
            "fs.readFile is not allowed by the shell");
  // Builtin names without the prefix are not commands.
  EXPECT_EQ(send({{"cmd", "app.getName"}}).result.error(), "command app.getName not found");
  // shell.open itself refuses the file: address; only the https one reaches the launcher.
  EXPECT_EQ(send({{"cmd", "builtin:shell.open"}, {"args", {{"url", "file:///etc/passwd"}}}}).result.error(),
            "shell.open: only http, https and mailto addresses are opened");
  EXPECT_TRUE(send({{"cmd", "builtin:shell.open"}, {"args", {{"url", "https://example.com/"}}}}).result.ok());
  EXPECT_EQ(launcher.opened, std::vector<std::string>{"https://example.com/"});
}

TEST_F(BridgeFixture, ChatCommandsRunOffTheCallingThreadInArrivalOrder) {
  const auto caller = std::this_thread::get_id();
  // This command replies on the calling thread.
  EXPECT_EQ(send({{"cmd", "get_code_verifier"}}).thread, caller);
  std::vector<std::string> order;
  std::mutex mu;
  std::vector<std::future<void>> done;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 20; ++i) {
    auto p = std::make_shared<std::promise<void>>();
    done.push_back(p->get_future());
    // Alternates two chat commands over 20 session ids.
    Json msg{{"cmd", i % 2 ? "cancel_chat_request" : "stop_chat_session"},
             {"args", {{"sessionId", std::to_string(i)}}}};
    bridge->handle(MessageSource{"app://localhost", "app://localhost/"}, msg.dump(), [&, i, p](Result<Json>) {
      std::lock_guard lock(mu);
      order.push_back(std::to_string(i));
      threads.insert(std::this_thread::get_id());
      p->set_value();
    });
  }
  // Waits for all replies before reading order and threads, so the shared containers are no longer
  // written to.
  for (auto& f : done) f.get();
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(std::to_string(i));
  // Replies arrive in send order, all from one thread other than the caller, so chat commands run
  // one after another off the calling thread.
  EXPECT_EQ(order, expected);
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), caller);
}

TEST_F(BridgeFixture, FacilityOptionsAreDecodedWithClearErrors) {
  struct Case {
    Json msg;
    std::string error;
  };
  // Covers wrong scalar types, bad nested filter members, missing required keys and an unknown
  // message kind, each with its exact ArgDecoder text.
  const std::vector<Case> cases = {
      {{{"cmd", "builtin:dialog.open"}, {"args", {{"directory", "yes"}}}},
       "invalid args `directory` for command `dialog.open`: invalid type: string \"yes\", expected a boolean"},
      {{{"cmd", "builtin:dialog.save"}, {"args", {{"filters", {{{"name", 3}}}}}}},
       "invalid args `filters` for command `dialog.save`: invalid type: integer `3`, expected a string"},
      {{{"cmd", "builtin:dialog.open"}, {"args", {{"filters", {{{"extensions", "md"}}}}}}},
       "invalid args `filters` for command `dialog.open`: invalid type: string \"md\", expected a sequence"},
      {{{"cmd", "builtin:dialog.open"}, {"args", {{"filters", {1}}}}},
       "invalid args `filters` for command `dialog.open`: invalid type: integer `1`, expected struct DialogFilter"},
      {{{"cmd", "builtin:dialog.open"}, {"args", {{"filters", {{"a", "b"}}}}}},
       "invalid args `filters` for command `dialog.open`: invalid type: map, expected a sequence"},
      // With several bad keys, the first in table order is named, whatever the message's order.
      {{{"cmd", "builtin:dialog.open"}, {"args", {{"filters", 1}, {"multiple", 2}, {"title", 3}}}},
       "invalid args `title` for command `dialog.open`: invalid type: integer `3`, expected a string"},
      {{{"cmd", "builtin:fs.writeTextFile"}, {"args", {{"contents", 1}}}},
       "invalid args `path` for command `fs.writeTextFile`: command fs.writeTextFile missing required key path"},
      {{{"cmd", "builtin:message"}, {"args", {{"title", Json::array()}}}},
       "invalid args `title` for command `message`: invalid type: sequence, expected a string"},
      {{{"cmd", "builtin:message"}, {"args", {{"message", "m"}, {"kind", "ask"}}}},
       "invalid args `kind` for command `message`: expected one of info, warning, error"},
      {{{"cmd", "builtin:event.emit"}, {"args", {{"event", 1}}}},
       "invalid args `event` for command `event.emit`: invalid type: integer `1`, expected a string"},
      {{{"cmd", "builtin:fs.writeFile"}, {"args", {{"path", (home / "a").string()}}}},
       "invalid args `base64` for command `fs.writeFile`: command fs.writeFile missing required key base64"},
      {{{"cmd", "builtin:shell.open"}, {"args", {{"url", nullptr}}}},
       "invalid args `url` for command `shell.open`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto a = send(c.msg);
    ASSERT_FALSE(a.result.ok()) << c.msg.dump();
    EXPECT_EQ(a.result.error(), c.error);
  }
  // No failing message reached a dialog, because decoding finishes before the facility is called.
  EXPECT_TRUE(dialogs.files.empty());
  EXPECT_TRUE(dialogs.messages.empty());

  // A null multiple counts as false, a filter without a name gets "Files", and null extensions are
  // accepted.
  ASSERT_TRUE(
      send({{"cmd", "builtin:dialog.save"},
            {"args",
             {{"title", "Export"},
              {"defaultPath", "/tmp/a.md"},
              {"multiple", nullptr},
              {"filters",
               {{{"name", "Markdown"}, {"extensions", Json::array({"md", "markdown"})}}, {{"extensions", nullptr}}}}}}})
          .result.ok());
  ASSERT_EQ(dialogs.files.size(), 1u);
  const auto& o = dialogs.files[0];
  EXPECT_EQ(o.title, "Export");
  EXPECT_EQ(o.default_path, "/tmp/a.md");
  EXPECT_FALSE(o.multiple);
  ASSERT_EQ(o.filters.size(), 2u);
  EXPECT_EQ(o.filters[0].extensions, (std::vector<std::string>{"md", "markdown"}));
  EXPECT_EQ(o.filters[1].name, "Files");
  ASSERT_TRUE(
      send({{"cmd", "builtin:message"}, {"args", {{"title", "T"}, {"message", "M"}, {"kind", "error"}}}}).result.ok());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Error);
}

TEST_F(BridgeFixture, FileWritesRunOffTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  // "AAEC" decodes to three bytes, checked through the file size.
  auto a = send({{"cmd", "builtin:fs.writeFile"}, {"args", {{"path", (home / "b.bin").string()}, {"base64", "AAEC"}}}});
  ASSERT_TRUE(a.result.ok()) << a.result.error();
  EXPECT_NE(a.thread, caller);
  EXPECT_EQ(fs::file_size(home / "b.bin"), 3u);
  // Undecodable base64 fails with the facility's prefix and creates no file.
  auto bad = send({{"cmd", "builtin:fs.writeFile"}, {"args", {{"path", (home / "c.bin").string()}, {"base64", "%%"}}}});
  ASSERT_FALSE(bad.result.ok());
  EXPECT_EQ(bad.result.error().rfind("fs.writeFile: ", 0), 0u) << bad.result.error();
  EXPECT_FALSE(fs::exists(home / "c.bin"));
  auto dot =
      send({{"cmd", "builtin:fs.writeTextFile"}, {"args", {{"path", (home / ".bashrc").string()}, {"contents", "x"}}}});
  ASSERT_FALSE(dot.result.ok());
  // A hidden file inside the scope is refused by its name.
  EXPECT_EQ(dot.result.error(),
            "Path not allowed by the file write scope: " + (home / ".bashrc").string() + " names a hidden file");
  EXPECT_FALSE(fs::exists(home / ".bashrc"));
}

}  // namespace
}  // namespace tessel
