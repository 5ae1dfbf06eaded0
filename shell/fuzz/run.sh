#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (plus ASan and UBSan) and runs each for
# a bounded time: the sidecar line reader and the bridge's message and argument
# decoding. Exits non-zero when a fuzzer finds a crash, a leak or undefined behaviour.
# Usage: shell/fuzz/run.sh [seconds per target]   (default 30)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
shell_dir=$(cd "$here/.." && pwd)
repo=$(cd "$shell_dir/.." && pwd)
seconds=${1:-30}
out=${TESSEL_FUZZ_BUILD:-$repo/build-fuzz}
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# fuzz NAME DICT SEEDS HEADERS_GLOB -- SOURCES...
fuzz() {
  local name=$1 dict=$2 seeds=$3 headers=$4
  shift 5
  local bin="$out/$name" needs_build=1
  if [[ -x "$bin" ]]; then
    needs_build=0
    for s in "$@" $headers; do
      [[ "$s" -nt "$bin" ]] && needs_build=1
    done
  fi
  if [[ $needs_build == 1 ]]; then
    echo "building $bin"
    "$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
      -fno-sanitize-recover=undefined -I "$shell_dir" "$@" -o "$bin"
  fi
  # New inputs go to a scratch corpus; the committed seeds are only read.
  local corpus="$out/corpus-$name"
  mkdir -p "$corpus"
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -dict="$dict" -artifact_prefix="$out/$name-" "$corpus" "$seeds"
}

core="$shell_dir/core"
fuzz sidecar_line_fuzz "$here/sidecar_line.dict" "$here/seeds" "$core/chat/*.h $core/util/*.h $core/bridge/event_script.h" -- \
  "$here/sidecar_line_fuzz.cpp" "$core/chat/message_handler.cpp" "$core/chat/protocol.cpp" \
  "$core/chat/chat_log.cpp" "$core/chat/chat_log_content.cpp" "$core/util/utf8.cpp" \
  "$core/chat/json_writer.cpp" "$core/bridge/event_script.cpp"
fuzz bridge_message_fuzz "$here/bridge_message.dict" "$here/bridge_message_seeds" "$core/bridge/*.h $core/util/*.h" -- \
  "$here/bridge_message_fuzz.cpp" "$core/bridge/bridge_message.cpp" "$core/bridge/arg_decoder.cpp" \
  "$core/bridge/dialog_options.cpp" "$core/bridge/navigation.cpp"
