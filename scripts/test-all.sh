#!/usr/bin/env bash
# Builds and runs every test: the native sanitized build, the i386 sanitized
# build and the plain i386 build, then every check in scripts/checks/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test

# Every build compiles through ccache (cmake/ccache.cmake); this run's own
# hits and misses are logged apart from the cache's totals and shown at the end.
ccache_log=
if command -v ccache > /dev/null; then
  ccache_log=$(mktemp)
  export CCACHE_STATSLOG=$ccache_log
fi

passed=0
failed=0
for preset in native-asan i386-asan i386; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" > "build-$preset.log" 2>&1 || { cat "build-$preset.log"; exit 1; }
  rm -f "build-$preset.log"
  cmake --build --preset "$preset"
  echo "== $preset: tests"
  log=$(mktemp)
  if ctest --preset "$preset" 2>&1 | tee "$log"; then :; fi
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" || true)
  rm -f "$log"
  [ -n "$summary" ] || { echo "ctest printed no summary for $preset"; exit 1; }
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary")
  bad=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done

for check in scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== check: $check"
  if bash "$check"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "check failed: $check"; fi
done

if [ -n "$ccache_log" ]; then
  echo "== compiler cache, this run:"
  ccache --show-log-stats | grep -E '^ *(Hits|Misses):' || true
  rm -f "$ccache_log"
fi
echo "test-all: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
