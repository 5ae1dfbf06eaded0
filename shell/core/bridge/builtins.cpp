/*
 * Routes the page's built-in facility calls by exact name to the event, dialog, launcher, window
 * and file-writing services, and refuses any other name with a text that names it. handle runs on
 * the UI thread. Events, window actions and product identity reply at once, dialogs reply when the
 * user answers, and link opening and file writes are posted to the worker pool and reply from
 * there. A path chosen in a save dialog is recorded in save_grants_, and write_file asks for that
 * record when the write scope refuses a path.
 */
#include "core/bridge/builtins.h"

#include <array>

#include "core/bridge/arg_decoder.h"
#include "core/bridge/navigation.h"
#include "core/util/base64.h"

namespace tessel {

namespace {

// Each name here is passed unchanged to WindowFacilities::query; is_window_query only accepts
// these 21 exact names.
constexpr std::array<std::string_view, 21> kWindowQueries{
    "window.scaleFactor",    "window.innerPosition",  "window.outerPosition",     "window.innerSize",
    "window.outerSize",      "window.isFullscreen",   "window.isMinimized",       "window.isMaximized",
    "window.isFocused",      "window.isDecorated",    "window.isResizable",       "window.isMaximizable",
    "window.isMinimizable",  "window.isClosable",     "window.isVisible",         "window.title",
    "window.currentMonitor", "window.primaryMonitor", "window.availableMonitors", "window.theme",
    "window.label"};

// Keeps the error text unchanged and turns success into JSON null, so the page always receives a
// value.
Result<Json> from_void(const Result<void>& r) {
  if (!r) return fail(r.error());
  return Json(nullptr);
}

}  // namespace

// A linear, exact and case-sensitive match: "Window.title" or "window.title " is not a query.
bool is_window_query(std::string_view name) {
  for (auto q : kWindowQueries)
    if (q == name) return true;
  return false;
}

// For example, refusal_text("fs.readFile") gives "fs.readFile is not allowed by the shell".
std::string refusal_text(std::string_view facility) { return std::string(facility) + " is not allowed by the shell"; }

Builtins::Builtins(ProductIdentity product, WriteScope scope, Launcher& launcher, EventEmitter& events,
                   WindowFacilities& window, DialogFacilities& dialogs, WorkerPool& pool)
    : product_(std::move(product)),
      scope_(std::move(scope)),
      launcher_(launcher),
      events_(events),
      window_(window),
      dialogs_(dialogs),
      pool_(pool) {}

// Names are tried in order, and anything unmatched, including an empty name, reaches the refusal
// at the end.
void Builtins::handle(const std::string& name, const Json& args, CommandReply reply) {
  if (name == "event.emit") {
    ArgDecoder d(name, args);
    auto event = d.string("event");
    if (!event) return reply(fail(event.error()));
    const Json* payload = d.optional_member("payload");
    // An absent payload is sent to every listener as JSON null.
    events_.emit_all(*event, payload ? *payload : Json(nullptr));
    return reply(Json(nullptr));
  }
  if (name == "dialog.open" || name == "dialog.save") {
    // Both dialogs share one decoder, which gets the facility name so that its errors say which
    // one failed.
    auto options = decode_file_dialog_options(name.c_str(), args);
    if (!options) return reply(fail(options.error()));
    if (name == "dialog.open") return dialogs_.open_file(*options, std::move(reply));
    // The path the user picks may be written once even outside the scope's folders.
    return dialogs_.save_file(*options, [this, reply = std::move(reply)](Result<Json> chosen) {
      // Only a string answer is granted, so a cancel (null) or an error grants nothing, but the
      // reply is forwarded either way. The lambda holds this, so Builtins must outlive the open
      // dialog.
      if (chosen && chosen.value().is_string()) save_grants_.grant(chosen.value().get<std::string>());
      reply(std::move(chosen));
    });
  }
  if (name == "message") {
    auto options = decode_message_options(args);
    if (!options) return reply(fail(options.error()));
    return dialogs_.message(*options, std::move(reply));
  }
  if (name == "fs.writeFile") return write_file(args, false, std::move(reply));
  if (name == "fs.writeTextFile") return write_file(args, true, std::move(reply));
  if (name == "shell.open") {
    ArgDecoder d(name, args);
    auto url = d.string("url");
    if (!url) return reply(fail(url.error()));
    // The scheme is checked before posting, so a refused address never reaches the launcher or the
    // pool.
    if (!is_external_link(*url)) return reply(fail("shell.open: only http, https and mailto addresses are opened"));
    // The launcher runs on a worker thread, and its failure text reaches the page unchanged.
    pool_.post([this, url = std::move(*url), reply = std::move(reply)] { reply(from_void(launcher_.open(url))); });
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
  // The same text is the decoder's command name and the prefix of a base64 error.
  const char* facility = text ? "fs.writeTextFile" : "fs.writeFile";
  ArgDecoder d(facility, args);
  // Bytes cross the bridge as standard base64.
  auto decoded = all_args(d.string("path"), d.string(text ? "contents" : "base64"));
  if (!decoded) return reply(fail(decoded.error()));
  auto& [path, contents] = *decoded;
  // Resolving, decoding and writing all touch the disk or take time with the size of
  // the file: none of it may hold up the window.
  pool_.post([this, facility, text, path = std::move(path), contents = std::move(contents),
              reply = std::move(reply)]() mutable {
    if (!text) {
      auto decoded = base64_decode(contents);
      // For example, the message is "fs.writeFile: " followed by the decoder's text. Nothing is
      // resolved or written.
      if (!decoded) return reply(fail(std::string(facility) + ": " + decoded.error()));
      contents = std::move(decoded.value());
    }
    // Decoding comes first, so a bad payload fails before save_grants_ is consulted.
    auto target = resolve_in_scope(scope_, path);
    if (!target) {
      // A grant is asked for only when the scope refuses the path. If there is none, the scope's
      // own error is reported.
      auto granted = save_grants_.take(path);
      if (!granted) return reply(fail(target.error()));
      target = std::move(*granted);
    }
    // The write goes to the path from the scope or from the grant, and its outcome becomes null or
    // an error.
    reply(from_void(write_file_atomic(target.value(), contents)));
  });
}

}  // namespace tessel
