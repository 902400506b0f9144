#!/usr/bin/env bash
# Every fuzzer for a bounded time (VORL_FUZZ_SECONDS, default 60), all of them
# at once, starting from the committed corpora. A longer run, which also adds
# what it finds to the corpora: scripts/fuzz-long.sh --merge.
set -euo pipefail
cd "$(dirname "$0")/../.."
# fuzz-long.sh configures its own build: compile it through ccache as
# cmake/ccache.cmake does (CMake takes the launcher from the environment).
if command -v ccache > /dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
fi
exec scripts/fuzz-long.sh -t "${VORL_FUZZ_SECONDS:-60}" -j "${VORL_FUZZ_FORKS:-4}"
