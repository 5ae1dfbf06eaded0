#include "core/platform/service_address.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/assets/content_policy.h"
#include "core/chat/agent_connection.h"
#include "core/platform/keyring.h"
#include "core/platform/settings_file.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

TEST(ServiceUrl, AcceptsPlainServerAddressesInOneSpelling) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://docs.example.com", "https://docs.example.com"},
      {"HTTPS://Docs.Example.COM/", "https://docs.example.com"},
      {"http://127.0.0.1:8788", "http://127.0.0.1:8788"},
      {"http://localhost:08788/", "http://localhost:8788"},
      {"https://docs.example.com:443", "https://docs.example.com"},
      {"http://docs.example.com:80/", "http://docs.example.com"},
      {"https://docs.example.com:80", "https://docs.example.com:80"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      // A server behind a proxy under a folder keeps its (case-sensitive) path.
      {"https://example.com/Tessel/api/", "https://example.com/Tessel/api"},
  };
  for (const auto& [in, out] : cases) {
    auto r = normalize_service_url(in);
    ASSERT_TRUE(r.ok()) << in << ": " << r.error();
    EXPECT_EQ(r.value(), out) << in;
    // Whatever passes here also passes the content policy's own check.
    EXPECT_TRUE(assets::service_origins(r.value()).ok()) << in;
  }
}

TEST(ServiceUrl, RefusesWhatCouldCarryCredentialsOrBendThePathOrPolicy) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Enter the server's address."},
      {"docs.example.com", "Enter an address starting with https:// or http://."},
      {"ftp://docs.example.com", "Enter an address starting with https:// or http://."},
      {"javascript:alert(1)", "Enter an address starting with https:// or http://."},
      {"file:///etc/passwd", "Enter an address starting with https:// or http://."},
      {" https://docs.example.com", "The address must not contain spaces or special characters."},
      {"https://docs.example.com; script-src *", "The address must not contain spaces or special characters."},
      {"https://docs.exämple.com", "The address must not contain spaces or special characters."},
      {"https://docs.example.com\n", "The address must not contain spaces or special characters."},
      {"https://user:pass@docs.example.com", "The address must not contain a user name or password."},
      {"https://evil.example@docs.example.com", "The address must not contain a user name or password."},
      {"https://docs.example.com?next=x", "The address must not contain a query (?) or a fragment (#)."},
      {"https://docs.example.com/#x", "The address must not contain a query (?) or a fragment (#)."},
      {"https://", "The address has no valid host name."},
      {"https://docs..example.com", "The address has no valid host name."},
      {"https://-docs.example.com", "The address has no valid host name."},
      {"https://docs.example.com\\@evil.example", "The address must not contain a user name or password."},
      {"https://docs.example.com\\evil", "The address has no valid host name."},
      {"https://docs_example.com", "The address has no valid host name."},
      {"http://[::1", "The address has no valid host name."},
      {"https://docs.example.com:", "The port must be a number from 1 to 65535."},
      {"https://docs.example.com:0", "The port must be a number from 1 to 65535."},
      {"https://docs.example.com:65536", "The port must be a number from 1 to 65535."},
      {"https://docs.example.com:80a", "The port must be a number from 1 to 65535."},
      {"https://docs.example.com/../admin", "The address's path may hold only plain folder names."},
      {"https://docs.example.com/a/./b", "The address's path may hold only plain folder names."},
      {"https://docs.example.com//evil.example", "The address's path may hold only plain folder names."},
      {"https://docs.example.com/%2e%2e", "The address's path may hold only plain folder names."},
      {"https://docs.example.com/a\\b", "The address's path may hold only plain folder names."},
  };
  for (const auto& [in, message] : cases) {
    auto r = normalize_service_url(in);
    ASSERT_FALSE(r.ok()) << in << " passed as " << r.value();
    EXPECT_EQ(r.error(), message) << in;
  }
}

struct ServiceSetting : ::testing::Test {
  fs::path root, file;
  void SetUp() override {
    char tmpl[] = "/tmp/tessel-service-XXXXXX";
    root = ::mkdtemp(tmpl);
    file = root / "config" / "settings.json";
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  Json on_disk() { return read_settings_file(file); }
};

TEST_F(ServiceSetting, AChoiceIsKeptAndCountsFromTheNextStart) {
  ServiceAddress first(file, "http://127.0.0.1:8787");
  EXPECT_EQ(first.active(), "http://127.0.0.1:8787");
  EXPECT_EQ(first.describe()["isDefault"], true);
  EXPECT_EQ(first.describe()["restartNeeded"], false);

  ASSERT_TRUE(first.set("HTTPS://Team.Example.org/").ok());
  EXPECT_EQ(on_disk()["serviceUrl"], "https://team.example.org");
  // This run keeps the server it started with; it says a restart is due.
  EXPECT_EQ(first.active(), "http://127.0.0.1:8787");
  Json d = first.describe();
  EXPECT_EQ(d["serviceUrl"], "https://team.example.org");
  EXPECT_EQ(d["activeServiceUrl"], "http://127.0.0.1:8787");
  EXPECT_EQ(d["defaultServiceUrl"], "http://127.0.0.1:8787");
  EXPECT_EQ(d["isDefault"], false);
  EXPECT_EQ(d["restartNeeded"], true);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ServiceAddress second(file, "http://127.0.0.1:8787");
  EXPECT_EQ(second.active(), "https://team.example.org");
  EXPECT_EQ(second.describe()["restartNeeded"], false);

  // "Use default": the member goes away, so a later build's default applies.
  for (std::optional<std::string> back : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    ASSERT_TRUE(second.set("https://other.example").ok());
    ASSERT_TRUE(second.set(back).ok());
    EXPECT_FALSE(on_disk().contains("serviceUrl"));
    EXPECT_EQ(second.describe()["serviceUrl"], "http://127.0.0.1:8787");
    EXPECT_EQ(second.describe()["restartNeeded"], true);
  }
  // Choosing the default's own address is no choice either.
  ASSERT_TRUE(second.set("http://127.0.0.1:8787/").ok());
  EXPECT_FALSE(on_disk().contains("serviceUrl"));
}

TEST_F(ServiceSetting, ARefusedAddressChangesNothing) {
  write(R"({"serviceUrl": "https://team.example.org"})");
  ServiceAddress s(file, "http://127.0.0.1:8787");
  auto r = s.set("https://user@evil.example");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The address must not contain a user name or password.");
  EXPECT_EQ(on_disk()["serviceUrl"], "https://team.example.org");
}

TEST_F(ServiceSetting, AHandEditedValueThatDoesNotPassRunsTheDefaultAndSaysWhy) {
  const char* files[] = {
      R"({"serviceUrl": "https://a.example; connect-src *"})",
      R"({"serviceUrl": 8787})",
      R"j({"serviceUrl": "javascript:alert(1)"})j",
      "not json",
  };
  for (const char* text : files) {
    write(text);
    ServiceAddress s(file, "http://127.0.0.1:8787");
    EXPECT_EQ(s.active(), "http://127.0.0.1:8787") << text;
    if (std::string(text) != "not json") EXPECT_NE(s.problem().find("settings.json"), std::string::npos) << text;
  }
}

TEST_F(ServiceSetting, SharesTheSettingsFileWithTheAgentsAddress) {
  write(R"({"agentBaseUrl": "https://proxy.example", "theme": "dark"})");
  ServiceAddress s(file, "http://127.0.0.1:8787");
  ASSERT_TRUE(s.set("https://team.example.org").ok());
  MemoryKeyring keyring;
  AgentConnection agent(keyring, file.parent_path());
  ASSERT_TRUE(agent.set_base_url(std::nullopt).ok());
  Json j = on_disk();
  EXPECT_EQ(j["serviceUrl"], "https://team.example.org");
  EXPECT_EQ(j["theme"], "dark");
  EXPECT_FALSE(j.contains("agentBaseUrl"));
}

TEST(ServiceAddressScript, HandsThePageOneReadOnlyTextLiteral) {
  std::string script = service_address_script("https://team.example.org/tessel");
  EXPECT_NE(script.find("value: \"https://team.example.org/tessel\","), std::string::npos) << script;
  EXPECT_NE(script.find("writable: false, configurable: false"), std::string::npos) << script;
  // Should anything unvalidated ever reach it, it still cannot leave the string.
  std::string odd = service_address_script("\"});alert(1);//\u2028</script>");
  EXPECT_NE(odd.find(R"(\"});alert(1);//\u2028</script>)"), std::string::npos) << odd;
}

TEST(ServiceAddressPolicy, ThePolicyFollowsTheChosenServer) {
  auto url = normalize_service_url("https://Team.Example.org:8443/tessel/");
  ASSERT_TRUE(url.ok());
  assets::ContentPolicy policy(url.value());
  EXPECT_TRUE(policy.problem().empty());
  std::string text = policy.header_for("text/html", "");
  EXPECT_NE(text.find("connect-src 'self' https://team.example.org:8443 wss://team.example.org:8443;"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
}

}  // namespace
}  // namespace tessel
