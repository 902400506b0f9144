#!/usr/bin/env bash
# Wall time and peak memory of the host program: the README's main job and
# `vorl decode` on every capture. Prints a markdown section; called by
# scripts/bench.sh with its build directory. Prints "pending" when the host
# program or its main job is not there to measure.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
runs=5

echo "## The host program"
echo
pending() { echo "Pending: $1"; echo; exit 0; }

[ -f apps/vorl/CMakeLists.txt ] || pending "the host program (apps/vorl) is not part of this tree yet."
ninja -C "$build" apps/vorl/all > /dev/null 2>&1 || pending "the host program does not build in this tree."
vorl=$build/apps/vorl/vorl
[ -x "$vorl" ] || pending "no executable $vorl after the build."
measure() { "$build/bench/vorl_measure_command" "$runs" "$@" || true; }

echo "Median wall time of $runs runs and peak resident memory (largest process), release build."
echo
echo "| command | wall time | peak RSS |"
echo "|---|---:|---:|"
if [ -x apps/vorl/main-job.sh ]; then
  echo "| main job: \`apps/vorl/main-job.sh $build\` | $(measure apps/vorl/main-job.sh "$build") |"
else
  echo "| main job | pending: apps/vorl/main-job.sh is not there yet | |"
fi
# Captures: what the printer receives for three jobs, written by the plug-in
# through the benchmark host (the same bytes the host program would send).
captures=$build/results/captures
mkdir -p "$captures"
for job in nozzle_check head_cleaning alignment_main_path; do
  "$build/bench/vorl_capture_job" "$job" "$captures/$job.prn"
  echo "| \`vorl decode\` of the $job job ($(stat -c %s "$captures/$job.prn") bytes) | $(measure "$vorl" decode "$captures/$job.prn") |"
done
echo
