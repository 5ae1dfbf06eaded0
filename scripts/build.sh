#!/usr/bin/env bash
# Builds everything, incrementally: the interface, the sidecar bundle, the shell
# (which embeds the interface) and the sidecar resources beside the binary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/env.sh"
build="${TESSEL_BUILD_DIR:-$root/build}"

newer_than() {  # newer_than STAMP PATH... : true when any file under PATHs is newer
  local stamp=$1; shift
  [ -f "$stamp" ] || return 0
  [ -n "$(find "$@" -newer "$stamp" -type f -not -path '*/node_modules/*' -print -quit 2>/dev/null)" ]
}

stamps="$build/stamps"
mkdir -p "$stamps"

web="$root/web"
if [ ! -f "$web/dist/index.html" ]; then rm -f "$stamps/web"; fi
if newer_than "$stamps/web" "$web/src" "$web/public" "$web/scripts" "$web"/*.html \
     "$web/vite.config.ts" "$web/package.json" "$web/package-lock.json"; then
  echo "build: interface"
  (cd "$web" && npm run build --silent)
  touch "$stamps/web"
fi

sidecar="$root/sidecar"
if [ -f "$sidecar/package.json" ] && [ ! -f "$sidecar/dist/chat-sidecar.bundle.mjs" ]; then rm -f "$stamps/sidecar"; fi
if [ -f "$sidecar/package.json" ] && newer_than "$stamps/sidecar" "$sidecar/src" "$sidecar/package.json" \
     "$sidecar/package-lock.json"; then
  echo "build: sidecar"
  (cd "$sidecar" && npm run build --silent)
  touch "$stamps/sidecar"
fi

if [ -f "$root/server/package.json" ] && grep -q '"build"' "$root/server/package.json"; then
  (cd "$root/server" && npm run build --silent)
fi

echo "build: shell"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build"

if [ -x "$root/shell/scripts/prepare-resources" ]; then
  "$root/shell/scripts/prepare-resources" "$build/shell/app/resources"
fi
