#!/usr/bin/env bash
# Builds the libFuzzer fuzzers (clang 14, AddressSanitizer + UBSan) in
# build/checks-fuzz and runs each for a bounded time, all at once.
#
#   scripts/fuzz-long.sh [-t SECONDS] [-j FORKS] [--merge] [--i386] [FUZZER...]
#
#   -t SECONDS  time per fuzzer (default 1800)
#   -j FORKS    worker processes per fuzzer (default: cores / fuzzers)
#   --merge     add the new inputs that reach new code to fuzz/corpus/NAME
#               (minimized), ready to commit
#   --i386      the 32-bit build, the plug-in's own ABI (build/checks-fuzz-i386;
#               default fuzzers: catalogue and session)
#   FUZZER      catalogue_fuzzer, session_fuzzer, command_file_fuzzer,
#               tools_fuzzer, bmp_fuzzer, terminal_fuzzer, answer_fuzzer,
#               decode_fuzzer, request_fuzzer, device_id_fuzzer,
#               user_files_fuzzer, status_fuzzer, network_fuzzer
#               (default: all)
#
# A crash leaves its input in build/checks-fuzz/artifacts/; the message says
# how to replay it. Commit it to fuzz/corpus/NAME once fixed: every build then
# replays it through CTest.
set -euo pipefail
self=$(readlink -f "$0")
cd "$(dirname "$self")/.."

seconds=1800
forks=0
merge=0
i386=0
fuzzers=()
while [ $# -gt 0 ]; do
  case $1 in
    -t) seconds=$2; shift 2 ;;
    -j) forks=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    --i386) i386=1; shift ;;
    -h|--help) sed -n '2,18p' "$self" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) fuzzers+=("$1"); shift ;;
  esac
done
if [ ${#fuzzers[@]} -eq 0 ]; then
  fuzzers=(catalogue_fuzzer session_fuzzer command_file_fuzzer)
  [ "$i386" -eq 1 ] || fuzzers+=(tools_fuzzer bmp_fuzzer terminal_fuzzer answer_fuzzer decode_fuzzer request_fuzzer
                                 device_id_fuzzer user_files_fuzzer status_fuzzer network_fuzzer)
fi
[ "$forks" -gt 0 ] || forks=$(( $(nproc) / ${#fuzzers[@]} > 0 ? $(nproc) / ${#fuzzers[@]} : 1 ))

build=build/checks-fuzz
arch_flags=()
if [ "$i386" -eq 1 ]; then
  build=build/checks-fuzz-i386
  arch_flags=(-DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32
              -DCMAKE_SHARED_LINKER_FLAGS=-m32 -DVORL_WITH_CUPS=OFF -DVORL_WITH_SERVE=OFF
              -DVORL_LINE_EDITING=OFF -DVORL_TERMINFO=OFF)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${arch_flags[@]}" \
  -DVORL_SANITIZE=ON -DVORL_BUILD_FUZZ=ON > "$build.log" 2>&1 || { cat "$build.log"; exit 1; }
ninja -C "$build" "${fuzzers[@]}" >> "$build.log" 2>&1 || { tail -40 "$build.log"; exit 1; }
rm -f "$build.log"

# Per fuzzer: the longest input worth trying.
max_len() {
  case $1 in
    catalogue_fuzzer) echo 8192 ;;
    session_fuzzer) echo 512 ;;
    bmp_fuzzer) echo 2048 ;;
    decode_fuzzer) echo 16384 ;;
    *) echo 4096 ;;
  esac
}
dictionary() { echo "fuzz/dict/${1%_fuzzer}.dict"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"

run() {
  local name=$1 corpus="$work/$1" fork_args=()
  mkdir -p "$corpus"
  [ "$forks" -gt 1 ] && fork_args=(-fork="$forks")
  "$build/fuzz/$name" "${fork_args[@]}" -max_total_time="$seconds" -max_len="$(max_len "$name")" \
    -timeout=10 -rss_limit_mb=2048 -dict="$(dictionary "$name")" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "$corpus" "fuzz/corpus/$name" > "$work/$name.log" 2>&1
}

pids=()
for name in "${fuzzers[@]}"; do
  run "$name" &
  pids+=($!)
done

status=0
for i in "${!fuzzers[@]}"; do
  name=${fuzzers[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -oE '^(stat::number_of_executed_units: *[0-9]+|#[0-9]+)' "$work/$name.log" | tail -1 | grep -oE '[0-9]+$')
    found=$(find "$work/$name" -type f | wc -l)
    echo "fuzz: $name: ${runs:-?} runs in $seconds s, no failure, $found new inputs"
  else
    status=1
    echo "fuzz: $name FAILED:"
    grep -E 'invariant broken|ERROR: |SUMMARY: |runtime error|Test unit written' "$work/$name.log" | head -20
    echo "  replay: $build/fuzz/$name ARTIFACT   (then commit it to fuzz/corpus/$name)"
  fi
  if [ "$merge" -eq 1 ] && [ "$(find "$work/$name" -type f | wc -l)" -gt 0 ]; then
    "$build/fuzz/$name" -merge=1 -max_len="$(max_len "$name")" "fuzz/corpus/$name" "$work/$name" \
      > "$work/$name.merge.log" 2>&1
    echo "fuzz: $name: corpus now $(find "fuzz/corpus/$name" -type f | wc -l) inputs"
  fi
done
exit "$status"
