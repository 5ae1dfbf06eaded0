#include "core/chat/agent_connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/bridge/agent_commands.h"
#include "core/platform/user_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Answers by key, and remembers what it was asked.
struct FakeChecker : KeyChecker {
  std::vector<std::pair<std::string, std::optional<std::string>>> asked;
  Result<KeyVerdict> check(const std::string& key, const std::optional<std::string>& base) override {
    asked.emplace_back(key, base);
    if (key == "sk-ant-good-abcd") return KeyVerdict{true, "", ""};
    if (key == "sk-ant-offline") return fail("the check took too long");
    return KeyVerdict{false, "refused", "Claude refused this key (invalid x-api-key)."};
  }
};

struct ConnectionFixture : ::testing::Test {
  fs::path dir;
  MemoryKeyring keyring;
  FakeChecker checker;
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-agent-XXXXXX";
    dir = fs::path(mkdtemp(tmpl)) / "tessel-docs";
  }
  void TearDown() override { fs::remove_all(dir.parent_path()); }
  std::optional<std::string> env_of(AgentConnection& c, const std::string& name) {
    for (const auto& v : c.agent_env())
      if (v.name == name) return v.value;
    return std::nullopt;
  }
};

TEST_F(ConnectionFixture, AGoodKeyIsCheckedThenKeptInTheKeyringAndReachesOnlyTheEnvironment) {
  AgentConnection c(keyring, dir);
  EXPECT_EQ(c.agent_env().size(), 0u);
  auto r = c.connect_key("sk-ant-good-abcd", false, checker);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r.value()["stored"], "keyring");
  EXPECT_EQ(*keyring.load(kKeyringAccount).value(), "sk-ant-good-abcd");
  EXPECT_EQ(env_of(c, "TESSEL_AGENT_API_KEY"), "sk-ant-good-abcd");
  EXPECT_FALSE(fs::exists(c.key_file()));
  EXPECT_EQ(c.describe()["keyStorage"], "keyring");
  EXPECT_EQ(c.describe().dump().find("abcd"), std::string::npos) << "the page never gets the key from here";

  ASSERT_TRUE(c.forget_key());
  EXPECT_FALSE(keyring.load(kKeyringAccount).value().has_value());
  EXPECT_EQ(c.agent_env().size(), 0u);
  EXPECT_TRUE(c.describe()["keyStorage"].is_null());
}

TEST_F(ConnectionFixture, RefusedMalformedOrUncheckedKeysAreNeverKept) {
  AgentConnection c(keyring, dir);
  struct Case {
    std::string key;
    std::string error_part;
    bool asked;
  };
  for (const Case& k : std::vector<Case>{{"sk-ant-wrong", "Claude refused this key", true},
                                         {"sk-ant-offline", "could not be checked: the check took too long", true},
                                         {"", "Enter an API key", false},
                                         {"sk-ant with space", "one line", false},
                                         {"sk-ant-\nnext", "one line", false}}) {
    checker.asked.clear();
    auto r = c.connect_key(k.key, true, checker);
    ASSERT_FALSE(r) << k.key;
    EXPECT_NE(r.error().find(k.error_part), std::string::npos) << r.error();
    EXPECT_EQ(checker.asked.size(), k.asked ? 1u : 0u) << k.key;
  }
  EXPECT_FALSE(keyring.load(kKeyringAccount).value().has_value());
  EXPECT_FALSE(fs::exists(c.key_file()));
}

TEST_F(ConnectionFixture, WithoutAKeyringTheUserIsAskedAndTheFileIsTheUsersOnly) {
  keyring.set_available(false);
  AgentConnection c(keyring, dir);
  auto asked = c.connect_key("sk-ant-good-abcd", false, checker);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked.value()["keyringMissing"], true);
  EXPECT_FALSE(fs::exists(c.key_file())) << "no file without the user's consent";

  // Someone else's link at the path must be replaced, not written through.
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0755);
  fs::path elsewhere = dir.parent_path() / "elsewhere";
  std::ofstream(elsewhere) << "untouched";
  fs::create_symlink(elsewhere, c.key_file());

  auto stored = c.connect_key("sk-ant-good-abcd", true, checker);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored.value()["stored"], "file");
  struct stat st {};
  ASSERT_EQ(::lstat(c.key_file().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(*read_user_file(elsewhere).value(), "untouched");
  EXPECT_EQ(env_of(c, "TESSEL_AGENT_API_KEY"), "sk-ant-good-abcd");
  EXPECT_EQ(c.describe()["keyStorage"], "file");

  // Once a keyring answers, the key moves there and the file goes.
  keyring.set_available(true);
  ASSERT_TRUE(c.connect_key("sk-ant-good-abcd", false, checker));
  EXPECT_FALSE(fs::exists(c.key_file()));
  keyring.set_available(false);
  std::ofstream(c.key_file()) << "sk-ant-good-abcd\n";
  ASSERT_TRUE(c.forget_key()) << "forgetting works without a keyring too";
  EXPECT_FALSE(fs::exists(c.key_file()));
}

TEST_F(ConnectionFixture, TheBaseAddressIsKeptInTheSettingsAndUsedForTheCheckAndTheAgent) {
  AgentConnection c(keyring, dir);
  struct Case {
    std::string url;
    bool ok;
  };
  for (const Case& u : std::vector<Case>{{"https://gateway.example.com/anthropic", true},
                                         {"http://127.0.0.1:8080", true},
                                         {"http://localhost:4000/", true},
                                         {"http://[::1]:9", true},
                                         {"http://gateway.example.com", false},
                                         {"http://127.0.0.1.evil.example", false},
                                         {"https://user:pw@gateway.example.com", false},
                                         {"ftp://x", false},
                                         {"https://", false},
                                         {"https://a b", false}}) {
    EXPECT_EQ(base_url_problem(u.url).empty(), u.ok) << u.url;
    EXPECT_EQ(static_cast<bool>(c.set_base_url(u.url)), u.ok) << u.url;
  }
  ASSERT_TRUE(c.set_base_url("https://gateway.example.com/anthropic"));
  AgentConnection again(keyring, dir);
  EXPECT_EQ(again.base_url(), "https://gateway.example.com/anthropic");
  EXPECT_EQ(env_of(again, "TESSEL_AGENT_BASE_URL"), "https://gateway.example.com/anthropic");
  ASSERT_TRUE(again.connect_key("sk-ant-good-abcd", false, checker));
  EXPECT_EQ(checker.asked.back().second, "https://gateway.example.com/anthropic");
  ASSERT_TRUE(again.set_base_url(std::nullopt));
  EXPECT_FALSE(again.base_url().has_value());
  EXPECT_FALSE(env_of(again, "TESSEL_AGENT_BASE_URL").has_value());
}

TEST(AgentCommands, ThePageGetsCamelCaseAndAtMostFourCharactersOfAKey) {
  Json st = Json::parse(R"({"connected":true,"method":"app_key","key_ending":"abcd","provider":null,"problem":null})");
  Json page = connection_for_page(st, Json::parse(R"({"keyStorage":"keyring","baseUrl":null})"));
  EXPECT_EQ(
      page.dump(),
      R"({"connected":true,"method":"app_key","keyEnding":"abcd","provider":null,"problem":null,"keyStorage":"keyring","baseUrl":null})");
  st["key_ending"] = "sk-ant-whole-key";
  EXPECT_TRUE(connection_for_page(st, Json::object())["keyEnding"].is_null());
  EXPECT_FALSE(connection_for_page(Json("garbage"), Json::object())["connected"].get<bool>());
}

}  // namespace
}  // namespace tessel
