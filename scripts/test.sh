#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the linters, the shell's unit tests
# (also under AddressSanitizer and UndefinedBehaviorSanitizer), a bounded fuzz run,
# the interface, sidecar and service tests (on SQLite, then PostgreSQL), and the end-to-end tests that
# drive the real app under Xvfb.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/env.sh"
build="${TESSEL_BUILD_DIR:-$root/build}"
export TESSEL_BUILD_DIR="$build"

"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" || exit 1

passed=0
failed=0
failures=()
suite() {  # suite NAME COMMAND...
  local name=$1; shift
  echo
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    passed=$((passed + 1))
    echo "=== $name: passed ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
  fi
}

sanitized() {
  local dir="$build-sanitize"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON -DTESSEL_BUILD_APP=OFF \
    -DTESSEL_BUILD_BENCH=OFF >/dev/null && ninja -C "$dir" tessel_tests &&
    (cd "$dir" && ctest --output-on-failure --no-tests=error --timeout 300)
}

npm_suite() { [ -f "$root/$1/package.json" ] || return 0; (cd "$root/$1" && npm test); }

# Layout and linters for every language; clang-tidy reads the build's compile database.
suite "lint" "$root/scripts/lint.sh"
suite "shell unit tests" bash -c "cd '$build' && ctest --output-on-failure --no-tests=error --timeout 300"
suite "shell unit tests (ASan+UBSan)" sanitized
if [ -x "$root/shell/fuzz/run.sh" ]; then suite "fuzz: sidecar line reader, bridge decoding" "$root/shell/fuzz/run.sh"; fi
suite "interface" npm_suite web
suite "sidecar" npm_suite sidecar
suite "service (SQLite)" npm_suite server
suite "service (PostgreSQL)" env TESSEL_TEST_DATABASE=postgres bash -c "cd '$root/server' && npm test"
# The end-to-end tests start their own Xvfb when there is no display.
suite "end-to-end" env -u DISPLAY -u WAYLAND_DISPLAY bash -c "cd '$root/e2e' && npm test"
# The journeys between people once more, against the team server (real accounts) on PostgreSQL.
team_journeys="tests/authSignin.test.mjs tests/signinBrowser.test.mjs tests/documentsCloud.test.mjs tests/comments.test.mjs"
suite "end-to-end cloud journeys (team server, PostgreSQL)" env -u DISPLAY -u WAYLAND_DISPLAY \
  TESSEL_E2E_SERVICE_MODULE=lib/teamService.mjs bash -c \
  "cd '$root/e2e' && node --test --test-concurrency=1 --test-timeout=180000 $team_journeys"
suite "Debian package: build, validate, start the installed app" env -u DISPLAY -u WAYLAND_DISPLAY "$root/shell/linux/check-package"

echo
[ ${#failures[@]} -eq 0 ] || echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
