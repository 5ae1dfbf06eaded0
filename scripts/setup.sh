#!/usr/bin/env bash
# Installs what the project needs and is missing: Debian packages, Node.js 20 when the
# system's is older, then each npm package folder's dependencies. Safe to run again;
# does nothing when all is there. Run it as root or as a user with sudo: only the
# Debian package step needs root, and only that step asks for it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$root/scripts/env.sh"

# Debian's root account has no sudo; everyone else goes through it.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "setup: installing Debian packages needs root. Run as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$root/scripts/deps-apt.txt")
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian 12's Node.js is 18. The Node.js 20 runtime published on the npm registry goes
# into .tools/ (no privileges needed) and env.sh puts it first on PATH.
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  tools_bin=$(tools_node_dir "$root")
  pkg=$(basename "$(dirname "$tools_bin")")
  echo "setup: Node.js $(node --version) is too old; installing $pkg 20 into .tools/"
  npm install --prefix "$root/.tools/node" --no-save --no-audit --no-fund --loglevel=error "$pkg@20.20.2"
  PATH="$tools_bin:$PATH"
  export PATH
  node_major=$(node -p 'process.versions.node.split(".")[0]')
  if [ "$node_major" -lt 20 ]; then
    echo "setup: Node.js 20 or newer is required (found $(node --version))" >&2
    exit 1
  fi
fi

# npm ci only when the lock file changed since the last install. The root holds the linters.
for dir in . web sidecar server e2e; do
  pkg="$root/$dir"
  [ -f "$pkg/package.json" ] || continue
  stamp="$pkg/node_modules/.tessel-installed"
  lock="$pkg/package-lock.json"
  if [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ] || [ "$pkg/package.json" -nt "$stamp" ]; then
    echo "setup: installing npm packages in $dir/"
    (cd "$pkg" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
done
