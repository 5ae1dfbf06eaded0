#include "core/bridge/event_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/node.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

const std::string kCall = "window.__TESSEL__ && window.__TESSEL__.__deliver(";

struct Case {
  const char* what;
  std::string event;
  Json payload;
  Json delivered;  // [event, payload] as the page's listener must receive them
};

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::vector<Case> cases() {
  const std::string breakout = "\"); window.escaped = true; (\"";
  return {
      {"plain", "chat-stream", Json{{"text", "hello"}}, Json::array({"chat-stream", {{"text", "hello"}}})},
      {"quote in the payload", "e", Json(breakout), Json::array({"e", breakout})},
      {"backslash before a quote", "e", Json("\\\"); window.escaped = true; //"),
       Json::array({"e", "\\\"); window.escaped = true; //"})},
      {"quote in the event name", breakout, nullptr, Json::array({breakout, nullptr})},
      {"script tags", "e", Json("</script><script>window.escaped = true</script>"),
       Json::array({"e", "</script><script>window.escaped = true</script>"})},
      {"line ends, separators, NUL", "e", Json(std::string("a\nb\rc\u2028d\u2029e\0f\x1b", 16)),
       Json::array({"e", std::string("a\nb\rc\u2028d\u2029e\0f\x1b", 16)})},
      {"hostile keys in nested values", "e", Json{{breakout, Json::array({breakout, 1, true})}},
       Json::array({"e", {{breakout, Json::array({breakout, 1, true})}}})},
      {"bytes that are not UTF-8", "ev\xff", Json("a\xfe\"b"),
       Json::array({"ev" + kReplacement, "a" + kReplacement + "\"b"})},
      {"non-object payloads", "e", Json::array({nullptr, 1.5, "x"}), Json::array({"e", {nullptr, 1.5, "x"}})},
  };
}

// The script is exactly the call with a JSON argument list: JSON being valid script, a
// payload that ended its string early would leave text that is not JSON.
TEST(EventDeliveryScript, IsOneCallWhoseArgumentsAreTheEventAsJson) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    std::string script = event_delivery_script(c.event, c.payload);
    ASSERT_EQ(script.rfind(kCall, 0), 0u) << script;
    ASSERT_TRUE(script.ends_with(");")) << script;
    std::string arguments = script.substr(kCall.size(), script.size() - kCall.size() - 2);
    Json parsed = Json::parse("[" + arguments + "]", nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << arguments;
    EXPECT_EQ(parsed, c.delivered);
  }
}

// The same scripts run in a real script engine, each on its own as the web view would:
// the listener gets exactly the event, and nothing else runs.
TEST(EventDeliveryScript, DeliversExactlyThePayloadInAScriptEngine) {
  fs::path node = testing::find_node();
  if (node.empty()) GTEST_SKIP() << "no Node.js on PATH";
  char tmpl[] = "/tmp/tessel-event-script-XXXXXX";
  fs::path dir = ::mkdtemp(tmpl);
  Json scripts = Json::array();
  Json expected = Json::array();
  for (const auto& c : cases()) {
    scripts.push_back(event_delivery_script(c.event, c.payload));
    expected.push_back(c.delivered);
  }
  // A page without the bridge marker ignores events instead of failing.
  scripts.push_back(event_delivery_script("e", nullptr));
  std::ofstream(dir / "run.mjs") << "import vm from 'node:vm';\n"
                                 << "const scripts = " << scripts.dump() << ";\n"
                                 << R"JS(const delivered = [];
let escaped = false;
scripts.forEach((script, i) => {
  const window = i < scripts.length - 1 ? { __TESSEL__: { __deliver: (e, p) => delivered.push([i, e, p]) } } : {};
  vm.runInNewContext(script, { window });
  if (window.escaped) escaped = true;
});
process.stdout.write(JSON.stringify({ delivered, escaped }));
)JS";
  std::string command = node.string() + " " + (dir / "run.mjs").string() + " > " + (dir / "out.json").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::stringstream out;
  out << std::ifstream(dir / "out.json").rdbuf();
  fs::remove_all(dir);
  Json result = Json::parse(out.str());
  EXPECT_EQ(result["escaped"], false);
  ASSERT_EQ(result["delivered"].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(cases()[i].what);
    EXPECT_EQ(result["delivered"][i], Json::array({i, expected[i][0], expected[i][1]}));
  }
}

}  // namespace
}  // namespace tessel
