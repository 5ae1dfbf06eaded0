#!/usr/bin/env bash
# Fails on any finding: layout (Prettier, clang-format), ESLint, and clang-tidy over the shell's
# own sources with the build's compile database (configure the build first: scripts/build.sh).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. "$root/scripts/lint-files.sh"
build="${TESSEL_BUILD_DIR:-$root/build}"
[ -x node_modules/.bin/eslint ] || npm ci --no-audit --no-fund --loglevel=error || exit 1

status=0
step() {  # step NAME COMMAND...
  local name=$1; shift
  local start=$SECONDS
  if "$@"; then echo "lint: $name clean ($((SECONDS - start)) s)"; else echo "lint: $name FAILED"; status=1; fi
}
step file-names scripts/check-file-names.sh
step prettier node_modules/.bin/prettier --check --log-level warn "${prettier_globs[@]}"
step eslint node_modules/.bin/eslint --max-warnings 0 --report-unused-disable-directives-severity error .
step clang-format bash -c "git ls-files -z 'shell/*.cpp' 'shell/*.h' 'shell/*.hpp' 'shell/*.cc' | xargs -0 clang-format --dry-run --Werror"
if [ -f "$build/compile_commands.json" ]; then
  # The shell's own code; tests (the *_test.cpp beside it), benchmarks and generated files are left
  # out to keep the run short.
  step clang-tidy run-clang-tidy -p "$build" -j "${TESSEL_LINT_JOBS:-2}" -quiet "$root/shell/(core|platform|app)/.*(?<!_test)\.cpp\$"
else
  echo "lint: clang-tidy needs $build/compile_commands.json (run scripts/build.sh)"; status=1
fi
exit $status
