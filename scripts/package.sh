#!/usr/bin/env bash
# Builds everything and packs the Debian package: build/tessel-docs_<version>_<arch>.deb.
# Install it with `apt install ./build/tessel-docs_<version>_amd64.deb`.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TESSEL_BUILD_DIR:-$root/build}"
export TESSEL_BUILD_DIR="$build"

"$root/scripts/build.sh"

# A package without the agent's resources would install fine and fail at the first chat.
resources="$build/shell/app/resources"
for part in node/*/node chat-sidecar.bundle.mjs claude-cli/cli.js claude-cli/vendor/ripgrep/*-linux/rg; do
  if ! compgen -G "$resources/$part" >/dev/null; then
    echo "package: $resources/$part is missing (build the sidecar: scripts/setup.sh && scripts/build.sh)" >&2
    exit 1
  fi
done

rm -f "$build"/tessel-docs_*.deb
(cd "$build" && cpack -G DEB -B "$build" >/dev/null)
rm -rf "$build/_CPack_Packages"
deb=$(ls "$build"/tessel-docs_*.deb)
echo "package: $deb"
