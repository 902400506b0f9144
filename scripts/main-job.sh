#!/usr/bin/env bash
# Builds the release configuration and runs the host program through the
# three maintenance wizards on their default choices, against the built-in
# virtual printer, printing every page, every choice and what the printer got.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh main

cmake --preset release -DVORL_BUILD_TESTS=OFF -DVORL_BUILD_BENCH=OFF > build-release.log 2>&1 || { cat build-release.log; exit 1; }
rm -f build-release.log
cmake --build --preset release
exec scripts/run-main-job.sh build/release
