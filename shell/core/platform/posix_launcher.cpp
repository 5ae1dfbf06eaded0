/*
 * Starts the configured program with the target as its only argument through posix_spawnp, which
 * searches PATH and passes on the environment. It then waits for the child and turns the way it
 * ended into a Result.
 */
#include "core/platform/posix_launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tessel {

Result<void> PosixLauncher::open(const std::string& target) {
  pid_t pid = 0;
  // The copies exist because argv needs mutable char pointers, while program_ and target are const
  // here.
  std::string prog = program_;
  std::string arg = target;
  char* argv[] = {prog.data(), arg.data(), nullptr};
  int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return fail("could not start " + program_ + ": " + std::strerror(rc));
  int status = 0;
  // A signal interrupting the wait restarts it, so the result always reflects how the child
  // actually ended.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail("could not wait for " + program_ + ": " + std::strerror(errno));
  }
  // Only a normal exit with status 0 is success. A nonzero exit and death by a signal each name
  // their number.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return fail(program_ + " exited with status " + std::to_string(WEXITSTATUS(status)));
  return fail(program_ + " was terminated by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace tessel
