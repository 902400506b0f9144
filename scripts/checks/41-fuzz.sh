#!/usr/bin/env bash
# Every fuzzer for a bounded time (VORL_FUZZ_SECONDS, default 60), all four
# at once, starting from the committed corpora. A longer run, which also adds
# what it finds to the corpora: scripts/fuzz-long.sh --merge.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec scripts/fuzz-long.sh -t "${VORL_FUZZ_SECONDS:-60}" -j "${VORL_FUZZ_FORKS:-4}"
