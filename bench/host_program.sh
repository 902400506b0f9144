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
[ -x /usr/bin/time ] || pending "/usr/bin/time (Debian package time) is needed for peak memory."

# Median wall time in milliseconds of $runs runs of a command, and its peak RSS.
measure() {
  local times=() start end rss
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  rss=$(/usr/bin/time -f '%M' "$@" 2>&1 > /dev/null | tail -1)
  printf '%s\n' "${times[@]}" | sort -n | awk -v rss="$rss" \
    '{ t[NR] = $1 } END { printf "%.1f ms | %.1f MiB", t[int((NR + 1) / 2)] / 1000, rss / 1024 }'
}

echo "Median wall time of $runs runs and peak resident memory (\`/usr/bin/time\`), release build."
echo
echo "| command | wall time | peak RSS |"
echo "|---|---:|---:|"
if [ -x apps/vorl/main-job.sh ]; then
  echo "| main job: \`apps/vorl/main-job.sh $build\` | $(measure apps/vorl/main-job.sh "$build") |"
else
  echo "| main job | pending: apps/vorl/main-job.sh is not there yet | |"
fi
captures=$(find data tests -name '*.prn' -size +0 2>/dev/null | sort || true)
if [ -z "$captures" ]; then
  echo "| \`vorl decode\` | pending: no captures (*.prn) in data/ or tests/ yet | |"
fi
for capture in $captures; do
  echo "| \`vorl decode $capture\` ($(stat -c %s "$capture") bytes) | $(measure "$vorl" decode "$capture") |"
done
echo
