// libFuzzer target: arbitrary bytes as a bridge message from the page. Decoding must
// answer with a value or an error text, never crash; a decoded message's arguments go
// through every argument decoder and facility-option decoder, and every answer
// through the reply envelope, as the bridge would send it back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/bridge/arg_decoder.h"
#include "core/bridge/bridge_message.h"
#include "core/bridge/dialog_options.h"
#include "core/bridge/navigation.h"

namespace {

template <class T>
void answer(const tessel::Result<T>& r) {
  if (r) return;
  volatile size_t n = tessel::reply_envelope(tessel::fail(r.error())).size();
  (void)n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto msg = tessel::parse_bridge_message(body);
  answer(msg);
  // The same bytes as an address: the link check, the navigation decision and the
  // content path must take any string.
  static const tessel::OriginPolicy policy{{"app://localhost", "http://localhost:5987"}};
  (void)tessel::is_external_link(body);
  (void)tessel::decide_navigation(policy, body);
  (void)tessel::content_path_of(body);
  if (!msg) return 0;

  const tessel::Json& args = msg->args;
  volatile size_t n = tessel::reply_envelope(args).size();
  (void)n;
  tessel::ArgDecoder d(msg->cmd, args);
  for (const char* key : {"url", "sessionId", "message", "model", "path", "contents", "base64", "event"}) {
    answer(d.string(key));
    answer(d.optional_string(key));
    answer(d.optional_bool(key));
    answer(d.value(key));
  }
  answer(d.optional_attachments("attachments"));
  if (const tessel::Json* url = d.optional_member("url"); url && url->is_string())
    (void)tessel::is_external_link(url->get<std::string>());
  answer(tessel::decode_file_dialog_options("dialog.open", args));
  answer(tessel::decode_message_options(args));
  return 0;
}
