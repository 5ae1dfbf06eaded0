# Sourced by the other scripts: puts the project's own Node.js first on PATH when
# setup.sh had to fetch one (Debian 12 ships Node.js 18; the project needs 20).
tools_node_dir() {
  local root=$1 arch
  case "$(uname -m)" in
    x86_64 | amd64) arch=x64 ;;
    aarch64 | arm64) arch=arm64 ;;
    *) arch=$(uname -m) ;;
  esac
  echo "$root/.tools/node/node_modules/node-linux-$arch/bin"
}
if [ -x "$(tools_node_dir "$root")/node" ]; then
  PATH="$(tools_node_dir "$root"):$PATH"
  export PATH
fi
