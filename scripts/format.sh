#!/usr/bin/env bash
# Rewrites every source file into the project's layout: Prettier for TypeScript and JavaScript,
# clang-format for the shell's C++. Running it twice changes nothing the second time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
. "$root/scripts/lint-files.sh"
[ -x node_modules/.bin/prettier ] || npm ci --no-audit --no-fund --loglevel=error
node_modules/.bin/prettier --write --log-level warn "${prettier_globs[@]}"
cpp_files | xargs -0 clang-format -i
