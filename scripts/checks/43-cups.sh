#!/usr/bin/env bash
# The CUPS filter and CUPS queues as vorl's output against a private CUPS
# scheduler of the test's own (127.0.0.1, a free port, a temporary
# directory; stopped at the end). Uses the native-asan build of the test run
# when it exists, else builds one of its own. Needs root: the scheduler runs
# filters and backends as user lp.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/native-asan
if [ ! -x "$build/bin/commandtovorl" ] || [ ! -x "$build/tests/cups/cups_expected" ]; then
  build=build/cups-check
  log=$(mktemp)
  if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_PROJECT_TOP_LEVEL_INCLUDES="$PWD/cmake/ccache.cmake" &&
         cmake --build "$build" -j6 --target vorl_app commandtovorl cups_expected; } > "$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    echo "43-cups: the build failed" >&2
    exit 1
  fi
  rm -f "$log"
fi
exec /usr/bin/python3 tests/cups/cups_end_to_end.py "$build" .
