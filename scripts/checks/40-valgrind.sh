#!/usr/bin/env bash
# The i386 plug-in tests (build/i386: optimized, no sanitizers) and the fuzz
# corpus replays under valgrind memcheck: any error, or any block leaked, fails.
# Each CTest test runs under its own valgrind, 15 at a time.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${VORL_VALGRIND_BUILD:-build/i386}
jobs=${VORL_VALGRIND_JOBS:-$(nproc)}

command -v valgrind > /dev/null || { echo "valgrind: not installed (apt-get install valgrind libc6-dbg:i386)"; exit 1; }
[ -d "$build" ] || { echo "valgrind: $build does not exist (build the i386 preset first)"; exit 1; }

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# One line per test: its name, then its command; only tests of the plug-in
# and the corpus replays (the host program's own tests drive subprocesses).
ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, os, shlex, sys
build = os.path.abspath(sys.argv[1])
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command")
    if not command:
        continue
    exe = os.path.abspath(command[0])
    if exe.startswith(os.path.join(build, "tests") + "/") or exe.startswith(os.path.join(build, "fuzz") + "/"):
        print(shlex.quote(test["name"]) + " " + " ".join(shlex.quote(part) for part in command))
' "$build" > "$logs/tests"

count=$(wc -l < "$logs/tests")
[ "$count" -gt 0 ] || { echo "valgrind: no tests found in $build"; exit 1; }

run_one() {
  local logs=$1 name=$2; shift 2
  local log="$logs/$(echo "$name" | md5sum | cut -c1-16).log"
  if valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
       --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
       --log-file="$log.vg" "$@" > "$log" 2>&1; then
    rm -f "$log" "$log.vg"
  else
    echo "valgrind: FAILED $name"
    tail -n 40 "$log.vg" "$log"
    return 1
  fi
}
export -f run_one

start=$(date +%s)
if xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$@"' "$logs" < "$logs/tests"; then
  echo "valgrind: $count tests, 0 errors, 0 leaks ($(( $(date +%s) - start )) s)"
else
  echo "valgrind: errors found"
  exit 1
fi
