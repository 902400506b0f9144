#!/usr/bin/env bash
# The capture of every job, with its write boundaries, statuses and page
# texts, is byte-identical across gcc and clang, -O0 and -O2, i386 and
# x86_64. Builds only the plug-in and the capture program, in build/checks-*.
set -euo pipefail
cd "$(dirname "$0")/../.."

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

configs=()
for compiler in gcc clang; do
  for opt in O0 O2; do
    for arch in x86_64 i386; do configs+=("$compiler-$opt-$arch"); done
  done
done

build() {
  local config=$1 compiler opt arch cc cxx flags dir
  IFS=- read -r compiler opt arch <<<"$config"
  if [ "$compiler" = gcc ]; then cc=gcc; cxx=g++; else cc=clang-14; cxx=clang++-14; fi
  flags="-$opt"
  [ "$arch" = i386 ] && flags="$flags -m32"
  dir=build/checks-capture-$config
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DVORL_BUILD_APPS=OFF -DVORL_WITH_CUPS=OFF \
    -DCMAKE_PROJECT_TOP_LEVEL_INCLUDES="$PWD/cmake/ccache.cmake" \
    -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="${flags#-O? }" -DCMAKE_SHARED_LINKER_FLAGS="${flags#-O? }" \
    > "$out/$config.log" 2>&1 &&
  ninja -C "$dir" -j4 vorl vorl_capture_jobs >> "$out/$config.log" 2>&1 &&
  "$dir/tests/reliability/vorl_capture_jobs" "$out/$config.cap" >> "$out/$config.log" 2>&1
}

pids=()
for config in "${configs[@]}"; do
  build "$config" &
  pids+=($!)
done
status=0
for i in "${!configs[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "captures: ${configs[$i]} failed to build or run:"; tail -20 "$out/${configs[$i]}.log"; status=1
  fi
done
[ "$status" -eq 0 ] || exit 1

reference=${configs[0]}
for config in "${configs[@]}"; do
  if ! cmp -s "$out/$reference.cap" "$out/$config.cap"; then
    echo "captures: $config differs from $reference: $(cmp "$out/$reference.cap" "$out/$config.cap" 2>&1 | head -1)"
    status=1
  fi
done
bytes=$(stat -c %s "$out/$reference.cap")
[ "$status" -eq 0 ] && echo "captures: ${#configs[@]} builds, identical captures of $bytes bytes"
exit "$status"
