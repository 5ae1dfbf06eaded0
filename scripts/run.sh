#!/usr/bin/env bash
# Installs what is missing, builds, and launches the app.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/env.sh"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "${TESSEL_BUILD_DIR:-$root/build}/shell/app/tessel-docs" "$@"
