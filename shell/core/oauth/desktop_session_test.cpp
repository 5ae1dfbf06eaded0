/*
 * Tests DesktopSession, which holds one sign-in token per server in memory and in a keyring item
 * keyed by kDesktopSessionAccount and the server address, together with the page commands and the
 * browser sign-in that feed it. The first tests drive the session directly against a
 * MemoryKeyring. SessionCommands goes through a CommandDispatcher whose ServiceAddress starts from
 * a saved server rather than its default. The last test runs start_oauth_flow with remember_token
 * and keep_token wired to the session. Across them, remember holds a token in memory, persist
 * writes it, and a keyring failure still leaves the in-memory token in use.
 */
#include "core/oauth/desktop_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

#include "core/bridge/commands.h"
#include "core/oauth/oauth_flow.h"
#include "testing/oauth_test_support.h"

namespace tessel {
namespace {

using namespace testing_oauth;

const std::string kHome = "http://127.0.0.1:8787";
const std::string kTeam = "https://team.example.org";

// Loads the keyring item directly, bypassing the session, so a test sees what a later start would
// find. A failed load is itself a test failure and reads as no token.
std::optional<std::string> in_keyring(MemoryKeyring& k, const std::string& server) {
  auto r = k.load(KeyringKey(kDesktopSessionAccount, server));
  EXPECT_TRUE(r.ok());
  return r.ok() ? r.value() : std::nullopt;
}

// Two servers each get their own token. The second keep for kTeam replaces the first rather than
// adding an item, so the keyring ends with exactly 2 items.
TEST(DesktopSession, EachServerHasItsOwnTokenThatOutlivesTheProcess) {
  MemoryKeyring keyring;
  {
    DesktopSession s(keyring);
    EXPECT_EQ(s.token(kHome).value(), std::nullopt);
    ASSERT_TRUE(s.keep(kHome, "t-home").ok());
    ASSERT_TRUE(s.keep(kTeam, "t-team").ok());
    ASSERT_TRUE(s.keep(kTeam, "t-team-2").ok());  // the service's replacement
    EXPECT_EQ(s.token(kHome).value(), "t-home");
    EXPECT_EQ(s.token(kTeam).value(), "t-team-2");
  }
  // Kept as one item per server, named by the server; nothing under the account alone.
  EXPECT_EQ(keyring.size(), 2u);
  EXPECT_EQ(in_keyring(keyring, kTeam), "t-team-2");
  // The bare account key stays empty: tokens are stored only under the key that also names the
  // server.
  EXPECT_FALSE(keyring.load(kDesktopSessionAccount).value().has_value());

  // A fresh session on the same keyring acts as the next app start. The first session is gone, so
  // it can find the token only through the keyring.
  DesktopSession next_start(keyring);
  EXPECT_EQ(next_start.token(kHome).value(), "t-home");
  ASSERT_TRUE(next_start.forget(kHome).ok());
  EXPECT_EQ(next_start.token(kHome).value(), std::nullopt);
  EXPECT_EQ(next_start.token(kTeam).value(), "t-team-2") << "signing out of one server leaves the other";
  EXPECT_EQ(in_keyring(keyring, kHome), std::nullopt);
  // forget on an item that is already gone succeeds, so a repeated sign-out reports no error.
  ASSERT_TRUE(next_start.forget(kHome).ok()) << "forgetting twice is no error";
}

// MemoryKeyring(false) answers every call as unavailable. Reads and writes then fail with
// kNoKeyringText, while the session's memory still serves the token.
TEST(DesktopSession, WithoutAKeyringTheSignInLastsOnlyUntilTheAppQuits) {
  MemoryKeyring keyring(false);
  DesktopSession s(keyring);
  auto unread = s.token(kHome);
  ASSERT_FALSE(unread.ok());
  EXPECT_EQ(unread.error(), kNoKeyringText);

  auto kept = s.keep(kHome, "t-1");
  ASSERT_FALSE(kept.ok());
  EXPECT_EQ(kept.error(), kNoKeyringText);
  // keep reports the keyring failure, but it has already held the token in memory.
  EXPECT_EQ(s.token(kHome).value(), "t-1") << "a reload of the page stays signed in";

  // Once the keyring answers, the same token is written (it was not before).
  keyring.set_available(true);
  // Holding the token in memory does not count as having written it: keep still reaches the
  // keyring once the keyring answers.
  ASSERT_TRUE(s.keep(kHome, "t-1").ok());
  EXPECT_EQ(in_keyring(keyring, kHome), "t-1");

  keyring.set_available(false);
  // forget fails on the keyring but still clears memory, so a sign-out in this process does not
  // depend on the keyring.
  EXPECT_FALSE(s.forget(kHome).ok());
  EXPECT_EQ(s.token(kHome).value(), std::nullopt) << "signed out in this process even when the keyring did not answer";
}

TEST(DesktopSession, OnlyTokensARequestHeaderCanCarryAreKept) {
  MemoryKeyring keyring;
  DesktopSession s(keyring);
  // Each refused token is paired with its exact error: an empty token, a CR LF sequence that would
  // start a new header, non-ASCII bytes, and a token one byte longer than kMaxDesktopTokenBytes.
  const std::pair<std::string, const char*> refused[] = {
      {"", "The sign-in token is empty"},
      {"a\r\nX-Evil: 1", "The sign-in token holds characters a request header cannot carry"},
      {"t\xc3\xa9", "The sign-in token holds characters a request header cannot carry"},
      {std::string(kMaxDesktopTokenBytes + 1, 'a'), "The sign-in token is too long"},
  };
  for (const auto& [token, error] : refused) {
    auto r = s.keep(kHome, token);
    ASSERT_FALSE(r.ok()) << token.size();
    EXPECT_EQ(r.error(), error);
  }
  // No refused token reached the keyring.
  EXPECT_EQ(keyring.size(), 0u);
  // Dots, dashes, underscores, plus, slash, equals, a space and a tilde are all accepted.
  EXPECT_TRUE(s.keep(kHome, "eyJ.a-b_c+d/e= f~").ok());

  // A value another program left under our item is not sent.
  ASSERT_TRUE(keyring.store(KeyringKey(kDesktopSessionAccount, kTeam), "", "bad\ntoken").ok());
  EXPECT_EQ(DesktopSession(keyring).token(kTeam).value(), std::nullopt);
}

// A keyring waiting on an unlock prompt: the page's reads, and its hand-over of a token
// the sign-in already holds, answer from memory meanwhile.
TEST(DesktopSession, AWriteWaitingOnTheKeyringHoldsNoReaderUp) {
  // Every store blocks until answered is set, like a keyring waiting on an unlock prompt. stores
  // counts arrivals so the test knows when the writer is parked inside store.
  struct PromptingKeyring : MemoryKeyring {
    std::promise<void> answered;
    std::shared_future<void> released = answered.get_future().share();
    std::atomic<int> stores{0};
    Result<void> store(const KeyringKey& k, const std::string& l, const std::string& s) override {
      ++stores;
      released.wait();
      return MemoryKeyring::store(k, l, s);
    }
  } keyring;
  DesktopSession s(keyring);
  // remember holds the token in memory only. persist, on the writer thread, then blocks inside
  // store.
  ASSERT_TRUE(s.remember(kHome, "t-1").ok());
  std::thread writer([&] { EXPECT_TRUE(s.persist(kHome).ok()); });
  while (keyring.stores == 0) std::this_thread::yield();
  // This read is answered while the writer is still blocked inside store, so reads do not wait on
  // the keyring write.
  EXPECT_EQ(s.token(kHome).value(), "t-1");
  EXPECT_TRUE(s.keep(kHome, "t-1").ok()) << "the same token on its way is not written twice";
  keyring.answered.set_value();
  writer.join();
  // Exactly one store reached the keyring, because the keep above found the same token already on
  // its way.
  EXPECT_EQ(keyring.stores, 1);
  EXPECT_EQ(in_keyring(keyring, kHome), "t-1");
}

// The page's commands: read the token of the server this run started with, keep and
// forget the token of a named server (by default the same one).
struct SessionCommands : ::testing::Test {
  RecordingEmitter events;
  AppHandle app{events, "/nonexistent"};
  OAuthState oauth;
  ChatManager chat;
  struct NoLauncher : Launcher {
    Result<void> open(const std::string&) override { return {}; }
  } launcher;
  std::filesystem::path root;
  std::unique_ptr<ServiceAddress> service;
  MemoryKeyring keyring;
  // session is constructed from keyring, so keyring must be declared, and therefore built, before
  // it.
  DesktopSession session{keyring};
  std::unique_ptr<CommandDispatcher> dispatcher;

  // A first ServiceAddress saves kTeam to settings.json and is destroyed. The second one is built
  // after that save, so this run's server is kTeam rather than the kHome default.
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-session-XXXXXX";
    // mkdtemp replaces the XXXXXX in tmpl in place, giving each test a fresh directory that
    // TearDown removes.
    root = ::mkdtemp(tmpl);
    {
      ServiceAddress earlier(root / "settings.json", kHome);
      ASSERT_TRUE(earlier.set(kTeam).ok());
    }
    service = std::make_unique<ServiceAddress>(root / "settings.json", kHome);
    dispatcher = std::make_unique<CommandDispatcher>(
        CommandServices{app, oauth, chat, launcher, nullptr, nullptr, service.get(), &session}, 2);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  // Blocks on a promise until the dispatcher invokes the completion callback, turning the
  // asynchronous dispatch into a plain return. Capturing p by reference is fine because f.get()
  // waits for that callback.
  Result<Json> call(const std::string& name, const Json& args) {
    std::promise<Result<Json>> p;
    auto f = p.get_future();
    dispatcher->dispatch(name, args, [&p](Result<Json> r) { p.set_value(std::move(r)); });
    return f.get();
  }
};

// A token is kept for kTeam first, so the test can show that no failing call touched it:
// afterwards the keyring still holds that one item with the same value.
TEST_F(SessionCommands, ArgumentsAreCheckedBeforeAnythingIsKeptOrForgotten) {
  ASSERT_TRUE(session.keep(kTeam, "t-kept").ok());
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // Each error names the argument and the command. An empty expected error marks the javascript:
  // address, where only that prefix is checked and the reason text is not pinned.
  const std::vector<Case> cases = {
      {"store_desktop_token", Json::object(),
       "invalid args `token` for command `store_desktop_token`: command store_desktop_token missing required key "
       "token"},
      {"store_desktop_token", Json{{"token", 7}},
       "invalid args `token` for command `store_desktop_token`: invalid type: integer `7`, expected a string"},
      {"store_desktop_token", Json{{"token", ""}},
       "invalid args `token` for command `store_desktop_token`: The sign-in token is empty"},
      {"store_desktop_token", Json{{"token", "a\nb"}},
       "invalid args `token` for command `store_desktop_token`: The sign-in token holds characters a request header "
       "cannot carry"},
      {"store_desktop_token", Json{{"token", "t"}, {"serviceUrl", 1}},
       "invalid args `serviceUrl` for command `store_desktop_token`: invalid type: integer `1`, expected a string"},
      {"store_desktop_token", Json{{"token", "t"}, {"serviceUrl", "https://a:b@team.example.org"}},
       "invalid args `serviceUrl` for command `store_desktop_token`: The address must not contain a user name or "
       "password."},
      {"store_desktop_token", Json{{"token", "t"}, {"serviceUrl", "javascript:alert(1)"}}, ""},
      {"clear_desktop_token", Json{{"serviceUrl", false}},
       "invalid args `serviceUrl` for command `clear_desktop_token`: invalid type: boolean `false`, expected a string"},
      {"clear_desktop_token", Json{{"serviceUrl", "https://team.example.org/../x"}},
       "invalid args `serviceUrl` for command `clear_desktop_token`: The address's path may hold only plain folder "
       "names."},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.args);
    ASSERT_FALSE(r.ok()) << c.command << " " << c.args.dump();
    if (!c.error.empty()) EXPECT_EQ(r.error(), c.error) << c.args.dump();
    else
      EXPECT_EQ(r.error().rfind("invalid args `serviceUrl` for command `store_desktop_token`: ", 0), 0u) << r.error();
  }
  EXPECT_EQ(keyring.size(), 1u);
  EXPECT_EQ(in_keyring(keyring, kTeam), "t-kept");
}

TEST_F(SessionCommands, ThePageReadsOnlyTheTokenOfTheServerThisRunStartedWith) {
  // Nothing is stored yet for the run's server, so get answers JSON null rather than an error.
  EXPECT_EQ(call("get_desktop_token", Json::object()).value(), Json(nullptr));
  // An earlier version's token moves in under the server that issued it, in its one spelling.
  ASSERT_TRUE(call("store_desktop_token", Json{{"token", "t-home"}, {"serviceUrl", "HTTP://127.0.0.1:8787/"}}).ok());
  EXPECT_EQ(in_keyring(keyring, kHome), "t-home");
  EXPECT_EQ(call("get_desktop_token", Json::object()).value(), Json(nullptr))
      << "another server's token is never handed out";

  // With no serviceUrl, store uses the run's server, kTeam. get ignores any serviceUrl it is
  // given.
  ASSERT_TRUE(call("store_desktop_token", Json{{"token", "t-team"}}).ok());
  EXPECT_EQ(call("get_desktop_token", Json{{"serviceUrl", kHome}}).value(), Json("t-team")) << "get names no server";
  EXPECT_EQ(in_keyring(keyring, kTeam), "t-team");

  // clear with no serviceUrl removes only kTeam's item. kHome's item stays until it is named.
  ASSERT_TRUE(call("clear_desktop_token", Json::object()).ok());
  EXPECT_EQ(call("get_desktop_token", Json::object()).value(), Json(nullptr));
  EXPECT_EQ(in_keyring(keyring, kTeam), std::nullopt);
  EXPECT_EQ(in_keyring(keyring, kHome), "t-home");
  ASSERT_TRUE(call("clear_desktop_token", Json{{"serviceUrl", kHome}}).ok());
  EXPECT_EQ(keyring.size(), 0u);

  // Without a keyring the answer says so, and the token still serves this run.
  keyring.set_available(false);
  // The store command puts the same sentence in front of the keyring error that the sign-in flow
  // logs, and the token is still held for get.
  auto kept = call("store_desktop_token", Json{{"token", "t-3"}});
  ASSERT_FALSE(kept.ok());
  EXPECT_EQ(kept.error(), std::string("The sign-in is kept until Tessel Docs quits: ") + kNoKeyringText);
  EXPECT_EQ(call("get_desktop_token", Json::object()).value(), Json("t-3"));
}

TEST_F(SessionCommands, WithoutTheKeyringServiceTheCommandsRefuse) {
  // A dispatcher built without the session service refuses all three commands with one fixed
  // error, whatever the arguments.
  CommandDispatcher bare{CommandServices{app, oauth, chat, launcher}, 1};
  for (const char* name : {"get_desktop_token", "store_desktop_token", "clear_desktop_token"}) {
    std::promise<Result<Json>> p;
    auto f = p.get_future();
    bare.dispatch(name, Json{{"token", "t"}}, [&p](Result<Json> r) { p.set_value(std::move(r)); });
    auto r = f.get();
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "The sign-in keyring is not available in this build");
  }
}

// The browser sign-in holds the token for its server before the page hears of it, and
// the page's own hand-over of the same token then waits for no keyring.
TEST(SignInKeepsTheToken, TheTokenIsHeldBeforeTheEventAndTheEventGoesOutEvenWhenKeepingFails) {
  // Runs the whole flow once with a working keyring and once without one. A keeping failure must
  // reach only the error log; the event is delivered either way.
  for (bool available : {true, false}) {
    RecordingEmitter events;
    AppHandle app{events, "/nonexistent"};
    OAuthState state;
    struct NoLauncher : Launcher {
      Result<void> open(const std::string&) override { return {}; }
    } launcher;
    CapturedLog log;
    MemoryKeyring keyring(available);
    DesktopSession session(keyring);
    std::vector<std::thread> servers;
    // Records how many events existed when each step ran: 0 at remember means before the event, 1
    // at keep means after it.
    std::vector<size_t> events_seen;  // when each step ran
    std::promise<void> kept;

    OAuthFlowOptions o;
    o.log = log.sink();
    // Keeps the server threads so they can be joined before the locals they use go out of scope.
    o.spawn = [&servers](std::function<void()> task) { servers.emplace_back(std::move(task)); };
    o.remember_token = [&](const std::string& token) {
      events_seen.push_back(events.events().size());
      return session.remember(kTeam, token);
    };
    // Persists the token that remember already holds rather than its argument. kept signals that
    // the detached keep thread has finished.
    o.keep_token = [&](const std::string&) {
      events_seen.push_back(events.events().size());
      auto r = session.persist(kTeam);
      kept.set_value();
      return r;
    };
    auto r = start_oauth_flow(app, state, launcher, kTeam, o);
    ASSERT_TRUE(r.ok()) << r.error();
    std::smatch m;
    // Captures the port and the callback path, which carries the nonce.
    ASSERT_TRUE(std::regex_match(*r, m, std::regex(R"(^http://127\.0\.0\.1:(\d+)(/callback/.+)$)")));
    ASSERT_TRUE(
        http_request(static_cast<uint16_t>(std::stoi(m[1])), std::string(m[2]) + "?token=t%2Dsigned").has_value());
    auto got = events.wait_for(1);
    for (auto& t : servers) t.join();
    // keep runs on a detached thread, so waiting on kept is the only way to know it ran.
    ASSERT_EQ(kept.get_future().wait_for(10s), std::future_status::ready);
    // The failure line follows the write.
    for (int i = 0; !available && log.err().empty() && i < 500; ++i) std::this_thread::sleep_for(10ms);

    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::pair<std::string, Json>{"oauth-token-received", Json("t-signed")}));
    // Held in memory before the page hears of it; written to the keyring after.
    EXPECT_EQ(events_seen, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(session.token(kTeam).value(), "t-signed");
    if (available) {
      EXPECT_EQ(in_keyring(keyring, kTeam), "t-signed");
      EXPECT_TRUE(log.err().empty());
    } else {
      EXPECT_EQ(log.err(), std::vector<std::string>{std::string("The sign-in is kept until Tessel Docs quits: ") +
                                                    kNoKeyringText});
    }
    // Every stdout line is checked so that the token itself never appears in the log.
    for (const auto& line : log.out()) EXPECT_EQ(line.find("t-signed"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tessel
