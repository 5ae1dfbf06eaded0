#include "core/chat/sidecar_resources.h"

#include <filesystem>

#include "core/chat/chat_log.h"

namespace tessel {

namespace {

// `relative` is below the resources folder; the logs show it with the folder's
// name in front, as the folder appears inside the application bundle.
Result<std::string> resolve(const AppHandle& app, const std::string& relative) {
  if (app.resources_dir.empty()) return fail("resource directory unknown");
  std::error_code ec;
  auto abs = std::filesystem::absolute(app.resources_dir / relative, ec);
  if (ec) return fail(ec.message());
  // Non-UTF-8 bytes in a path are kept as they are rather than rejected.
  return abs.string();
}

Result<std::string> resolve_logged(const AppHandle& app, const std::string& relative, const char* found,
                                   const std::string& error_text) {
  chat_log("Looking for resource: resources/" + relative);
  auto r = resolve(app, relative);
  if (!r) {
    chat_log("ERROR: " + error_text);
    return fail(error_text);
  }
  chat_log(std::string(found) + r.value());
  return r;
}

}  // namespace

const char* sidecar_arch_name() {
#if defined(__aarch64__)
  return "arm64";
#elif defined(__x86_64__)
  return "x64";
#else
#error "the bundled Node.js runtime exists only for x86-64 and 64-bit Arm"
#endif
}

Result<std::string> get_node_path(const AppHandle& app) {
  std::string arch = sidecar_arch_name();
  chat_log("Resolving Node.js binary for architecture: " + arch);
  return resolve_logged(app, "node/" + arch + "/node", "Resolved Node.js binary to: ",
                        "Failed to resolve bundled Node.js binary for " + arch + ". Run: " + kPrepareResourcesScript);
}

Result<std::string> get_sidecar_path(const AppHandle& app) {
  chat_log("Resolving sidecar bundle");
  return resolve_logged(app, "chat-sidecar.bundle.mjs",
                        "Resolved sidecar to: ", "Failed to resolve chat-sidecar bundle. Rebuild the app.");
}

Result<std::string> get_claude_cli_path(const AppHandle& app) {
  chat_log("Resolving Claude Code CLI");
  return resolve_logged(app, "claude-cli/cli.js", "Resolved Claude CLI to: ",
                        std::string("Failed to resolve Claude Code CLI. Run: ") + kPrepareResourcesScript);
}

}  // namespace tessel
