/*
 * Runs the sidecar bundle once under node with --check-key, passing the key and base URL only
 * through the environment. It reads the child's stdout until end of output, until more than 65536
 * bytes have arrived, or until the timeout. It then reaps the child and parses the first line of
 * what was read as the verdict.
 */
#include "core/chat/key_check.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "core/chat/sidecar_resources.h"

namespace tessel {

Result<KeyVerdict> parse_key_verdict(const std::string& line) {
  // Parses without exceptions. Malformed text yields a value that is not an object, so it fails
  // the check below.
  Json j = Json::parse(line, nullptr, false);
  if (!j.is_object() || !j.contains("ok") || !j["ok"].is_boolean()) return fail("unreadable answer from the checker");
  KeyVerdict v;
  v.ok = j["ok"].get<bool>();
  // reason and message are filled only for a refusal, each with its own default when absent.
  if (!v.ok) {
    v.reason = j.value("reason", std::string("unexpected"));
    v.message = j.value("message", std::string("The key could not be checked."));
  }
  return v;
}

Result<KeyVerdict> SidecarKeyChecker::check(const std::string& key, const std::optional<std::string>& base_url) {
  auto node = get_node_path(app_);
  if (!node) return fail(node.error());
  auto bundle = get_sidecar_path(app_);
  if (!bundle) return fail(bundle.error());
  // An absent base URL is passed as an empty variable rather than left out.
  std::vector<EnvVar> env{{"TESSEL_AGENT_API_KEY", key}, {"TESSEL_AGENT_BASE_URL", base_url.value_or("")}};
  auto spawned = spawn_with_pipes(node.value(), {bundle.value(), "--check-key"}, env);
  if (!spawned) return fail("could not start the checker: " + spawned.error());
  SpawnedChild& c = spawned.value();
  c.stdin_pipe.reset();

  std::string out;
  auto deadline = std::chrono::steady_clock::now() + timeout_;
  bool timed_out = false;
  for (;;) {
    // The remaining time is recomputed on each pass, so all the polls and reads together stay
    // within timeout_.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{c.stdout_pipe.get(), POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    // A poll error other than EINTR ends reading without counting as a timeout.
    if (r <= 0) {
      timed_out = r == 0;
      break;
    }
    char buf[1024];
    ssize_t n = ::read(c.stdout_pipe.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > 65536) break;
  }
  // Only a timed-out child is killed. Otherwise waitpid waits for the child to exit, and it is
  // retried on EINTR.
  if (timed_out) ::kill(c.child.pid(), SIGKILL);
  int status = 0;
  while (::waitpid(c.child.pid(), &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return fail("the check took too long");
  // Without a line feed the whole output is taken, because find returns npos.
  std::string line = out.substr(0, out.find('\n'));
  return parse_key_verdict(line);
}

}  // namespace tessel
