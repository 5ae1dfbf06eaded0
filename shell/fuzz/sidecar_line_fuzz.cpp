// libFuzzer target: arbitrary sidecar output, framed into lines the way the stdout
// reader frames it, read and classified, with every resulting event built into the
// script the platform runs in the page, whose arguments must read back as exactly that
// event; readable params also go through the request writer, which must match the
// JSON library byte for byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/bridge/event_script.h"
#include "core/chat/chat_log.h"
#include "core/chat/message_handler.h"
#include "core/chat/protocol.h"
#include "core/util/app_handle.h"
#include "core/util/utf8.h"

namespace {

struct QuietSink : tessel::ChatLogSink {
  void write_line(std::string_view line) override { bytes += line.size(); }
  size_t bytes = 0;
};

struct EncodingEmitter : tessel::EventEmitter {
  void emit_all(const std::string& event, const tessel::Json& payload) override {
    static const std::string_view call = "window.__TESSEL__ && window.__TESSEL__.__deliver(";
    std::string script = tessel::event_delivery_script(event, payload);
    if (!script.starts_with(call) || !script.ends_with(");")) __builtin_trap();
    std::string arguments = "[" + script.substr(call.size(), script.size() - call.size() - 2) + "]";
    // JSON is valid script: text that read back as anything else would have left its string.
    auto read = tessel::Json::parse(arguments, nullptr, false);
    if (read != tessel::Json::array({event, payload})) __builtin_trap();
    bytes += script.size();
  }
  size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QuietSink sink;
  static bool installed = (tessel::set_chat_log_sink(&sink), true);
  (void)installed;
  static EncodingEmitter emitter;
  static tessel::AppHandle app{emitter, "/nonexistent"};

  // Fresh tables each run with one waiting init and one attributable request, so
  // both response paths are reachable from ids the dictionary knows.
  tessel::RequestTables tables;
  std::promise<tessel::Result<tessel::Json>> waiter;
  auto reply = waiter.get_future();
  tables.pending_requests.emplace("init-1", tessel::PendingRequest{std::move(waiter)});
  tables.request_sessions.emplace("r1", "s1");

  std::string_view in(reinterpret_cast<const char*>(data), size);
  while (!in.empty()) {
    size_t lf = in.find('\n');
    std::string_view line = in.substr(0, lf);
    in = lf == std::string_view::npos ? std::string_view{} : in.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!tessel::is_valid_utf8(line)) break;  // the reader stops delivering here
    if (line.empty()) continue;
    tessel::handle_sidecar_message(line, app, tables);
    // The request writer must produce the library's bytes for anything it reads.
    if (auto r = tessel::read_response(line); r.ok() && r->params) {
      auto ours = tessel::serialize_request(*r->params);
      if (!ours.ok() || ours.value() != r->params->dump()) __builtin_trap();
    }
  }
  if (reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready) (void)reply.get();
  return 0;
}
