#!/usr/bin/env bash
# Wall time and peak memory of the host program: the README's main job, and
# `vorl decode` on each capture that the main job writes. Prints a markdown
# section; called by scripts/bench.sh with its build directory. Says
# "pending" when the host program or its main job cannot be measured.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
runs=5

echo "## The host program"
echo
pending() { echo "Pending: $1"; echo; exit 0; }

[ -f apps/vorl/CMakeLists.txt ] || pending "the host program (apps/vorl) is not part of this tree yet."
ninja -C "$build" vorl_app > /dev/null 2>&1 || pending "the host program (target vorl_app) does not build in this tree."
vorl=$build/bin/vorl
[ -x "$vorl" ] || pending "no executable $vorl after the build."
[ -x scripts/run-main-job.sh ] || pending "the main job (scripts/run-main-job.sh) is not there yet."
measure() { "$build/bench/vorl_measure_command" "$runs" "$@" || true; }

echo "Median wall time of $runs runs and peak resident memory (largest process), release build."
echo "The main job runs the three wizards on the virtual printer and leaves its captures in"
echo "\`$build/main-job/\`; \`vorl decode\` then reads each of them."
echo
echo "| command | wall time | peak RSS |"
echo "|---|---:|---:|"
echo "| main job: \`scripts/run-main-job.sh $build\` | $(measure scripts/run-main-job.sh "$build") |"
for capture in "$build"/main-job/*.prn; do
  [ -f "$capture" ] || continue
  echo "| \`vorl decode $(basename "$capture")\` ($(stat -c %s "$capture") bytes) | $(measure "$vorl" decode "$capture") |"
done
echo
