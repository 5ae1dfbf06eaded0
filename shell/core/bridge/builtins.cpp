#include "core/bridge/builtins.h"

#include <array>
#include <regex>

#include "core/util/base64.h"

namespace tessel {

namespace {

constexpr std::array<std::string_view, 21> kWindowQueries{
    "window.scaleFactor", "window.innerPosition", "window.outerPosition", "window.innerSize",
    "window.outerSize",   "window.isFullscreen",  "window.isMinimized",   "window.isMaximized",
    "window.isFocused",   "window.isDecorated",   "window.isResizable",   "window.isMaximizable",
    "window.isMinimizable", "window.isClosable",  "window.isVisible",     "window.title",
    "window.currentMonitor", "window.primaryMonitor", "window.availableMonitors", "window.theme",
    "window.label"};

Result<Json> from_void(const Result<void>& r) {
  if (!r) return fail(r.error());
  return Json(nullptr);
}

}  // namespace

bool is_window_query(std::string_view name) {
  for (auto q : kWindowQueries)
    if (q == name) return true;
  return false;
}

bool link_open_allowed(std::string_view url) {
  static const std::regex kPattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(url.begin(), url.end(), kPattern);
}

std::string refusal_text(std::string_view facility) {
  return std::string(facility) + " is not allowed by the shell";
}

Builtins::Builtins(ProductIdentity product, WriteScope scope, Launcher& launcher, EventEmitter& events,
                   WindowFacilities& window, DialogFacilities& dialogs, WorkerPool& pool)
    : product_(std::move(product)), scope_(std::move(scope)), launcher_(launcher), events_(events),
      window_(window), dialogs_(dialogs), pool_(pool) {}

void Builtins::handle(const std::string& name, const Json& args, CommandReply reply) {
  if (name == "event.emit") {
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
      return reply(fail("event.emit needs an event name"));
    events_.emit_all(args["event"].get<std::string>(), args.value("payload", Json(nullptr)));
    return reply(Json(nullptr));
  }
  if (name == "dialog.open") return dialogs_.open_file(args, std::move(reply));
  if (name == "dialog.save") return dialogs_.save_file(args, std::move(reply));
  if (name == "message") return dialogs_.message(args, std::move(reply));
  if (name == "fs.writeFile") return write_file(args, false, std::move(reply));
  if (name == "fs.writeTextFile") return write_file(args, true, std::move(reply));
  if (name == "shell.open") {
    if (!args.is_object() || !args.contains("url") || !args["url"].is_string())
      return reply(fail("shell.open needs a url"));
    std::string url = args["url"].get<std::string>();
    if (!link_open_allowed(url)) return reply(fail("shell.open: " + url + " does not match the link-open pattern"));
    pool_.post([this, url, reply = std::move(reply)] { reply(from_void(launcher_.open(url))); });
    return;
  }
  if (name == "window.startDragging") return reply(from_void(window_.start_dragging()));
  if (name == "window.toggleMaximize") return reply(from_void(window_.toggle_maximize()));
  if (name == "window.toggleDevtools") return reply(from_void(window_.toggle_devtools()));
  if (is_window_query(name)) return reply(window_.query(name));
  if (name == "app.getName") return reply(Json(product_.name));
  if (name == "app.getVersion") return reply(Json(product_.version));
  reply(fail(refusal_text(name)));
}

void Builtins::write_file(const Json& args, bool text, CommandReply reply) {
  const char* facility = text ? "fs.writeTextFile" : "fs.writeFile";
  if (!args.is_object() || !args.contains("path") || !args["path"].is_string())
    return reply(fail(std::string(facility) + " needs a path"));
  std::string bytes;
  if (text) {
    if (!args.contains("contents") || !args["contents"].is_string())
      return reply(fail("fs.writeTextFile needs text contents"));
    bytes = args["contents"].get<std::string>();
  } else {
    // Bytes cross the bridge as standard base64.
    if (!args.contains("base64") || !args["base64"].is_string()) return reply(fail("fs.writeFile needs base64 contents"));
    auto decoded = base64_decode(args["base64"].get<std::string>());
    if (!decoded) return reply(fail("fs.writeFile: " + decoded.error()));
    bytes = std::move(decoded.value());
  }
  auto target = resolve_in_scope(scope_, args["path"].get<std::string>());
  if (!target) return reply(fail(target.error()));
  reply(from_void(write_file_no_follow(target.value(), bytes)));
}

}  // namespace tessel
