#!/usr/bin/env bash
# Builds the sidecar-line fuzz target with clang's libFuzzer (plus ASan and UBSan) and
# runs it for a bounded time. Exits non-zero when the fuzzer finds a crash, a leak or
# undefined behaviour. Usage: shell/fuzz/run.sh [seconds]   (default 30)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
shell_dir=$(cd "$here/.." && pwd)
repo=$(cd "$shell_dir/.." && pwd)
seconds=${1:-30}
out=${TESSEL_FUZZ_BUILD:-$repo/build-fuzz}
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$out"

bin="$out/sidecar_line_fuzz"
srcs=("$here/sidecar_line_fuzz.cpp" "$shell_dir/core/chat/message_handler.cpp" "$shell_dir/core/chat/protocol.cpp"
      "$shell_dir/core/chat/chat_log.cpp" "$shell_dir/core/util/utf8.cpp" "$shell_dir/core/chat/json_writer.cpp")
needs_build=1
if [[ -x "$bin" ]]; then
  needs_build=0
  for s in "${srcs[@]}" "$shell_dir"/core/chat/*.h "$shell_dir"/core/bridge/*.h; do
    [[ "$s" -nt "$bin" ]] && needs_build=1
  done
fi
if [[ $needs_build == 1 ]]; then
  echo "building $bin"
  "$cxx" -std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -I "$shell_dir" "${srcs[@]}" -o "$bin"
fi

# New inputs go to a scratch corpus; the committed seeds are only read.
corpus="$out/corpus"
mkdir -p "$corpus"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
"$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict="$here/sidecar_line.dict" -artifact_prefix="$out/" "$corpus" "$here/seeds"
