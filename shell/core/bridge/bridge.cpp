/*
 * Checks both origins, parses the body, then hands the message either to the builtin facilities
 * (with the prefix removed) or to the command dispatcher. Whichever receives it gets the reply.
 */
#include "core/bridge/bridge.h"

#include "core/bridge/bridge_message.h"

namespace tessel {

void Bridge::handle(const MessageSource& source, std::string_view body, CommandReply reply) {
  // Both the posting frame and the main frame's page must have an allowed origin. A refusal
  // replies before the body is parsed.
  if (!policy_.allows(source.frame_origin) || !policy_.allows(origin_of(source.main_frame_uri)))
    return reply(fail("bridge message refused: it does not come from the app's own pages"));
  auto msg = parse_bridge_message(body);
  if (!msg) return reply(fail(msg.error()));
  static constexpr std::string_view kBuiltin = "builtin:";
  if (std::string_view(msg->cmd).substr(0, kBuiltin.size()) == kBuiltin)
    return builtins_.handle(msg->cmd.substr(kBuiltin.size()), msg->args, std::move(reply));
  commands_.dispatch(msg->cmd, msg->args, std::move(reply));
}

}  // namespace tessel
