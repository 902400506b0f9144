#!/usr/bin/env bash
# What the catalogue costs the host program: the nozzle check with the
# shipped catalogue against the same run with an empty one, both in German
# (in English the program does not name the catalogue to the plug-in, whose
# translations there would be the texts themselves; in any other language
# the loader reads the catalogue to its end), the printer /dev/null. Wall time (median) and the program's read(2) calls. Prints a
# markdown section; called by scripts/bench.sh with its build directory.
# Goal: the shipped catalogue at most 1.3 times the empty one.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
runs=${VORL_BENCH_RUNS:-11}
vorl=$build/bin/vorl
counter=$build/bench/libvorl_read_counter.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.cat"

job=(--language de run nozzle-check -a 2 -a 2 -o /dev/null)
milliseconds() { awk '{ print $1 }' <<< "$1"; }
reads() {
  VORL_READ_COUNT_FILE=$work/reads LD_PRELOAD=$counter LC_ALL=C "$vorl" --catalogue "$1" "${job[@]}" > /dev/null
  cat "$work/reads"
}

export LC_ALL=C SOURCE_DATE_EPOCH=1205589909
# Rounds that alternate the two, so that a machine whose load changes
# weighs on both alike; each figure is the median of the rounds' medians.
rounds=5
for round in $(seq "$rounds"); do
  "$build/bench/vorl_measure_command" "$runs" "$vorl" --catalogue data/vorl.cat "${job[@]}" >> "$work/shipped"
  "$build/bench/vorl_measure_command" "$runs" "$vorl" --catalogue "$work/empty.cat" "${job[@]}" >> "$work/empty"
done
median() { sort -n "$1" | sed -n "$(( (rounds + 1) / 2 ))p"; }
shipped=$(median "$work/shipped")
empty=$(median "$work/empty")
ratio=$(awk -v a="$(milliseconds "$shipped")" -v b="$(milliseconds "$empty")" 'BEGIN { printf "%.2f", a / b }')
met=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.3 ? "yes" : "**no**") }')

echo "## Resource reads: the catalogue"
echo
echo "\`vorl --catalogue FILE ${job[*]}\` (German: in English the catalogue is not read), median wall time of $rounds rounds of $runs runs"
echo "that alternate the two catalogues, release build,"
echo "with the shipped catalogue ($(stat -c %s data/vorl.cat) bytes) and with an empty one; read(2) calls counted"
echo "by a preloaded counter. The plug-in reads the catalogue one byte a call; the host serves those"
echo "reads from a 64 KiB buffer per file. Goal: ratio at most 1.3."
echo
echo "| catalogue | wall time | peak RSS | read(2) calls |"
echo "|---|---:|---:|---:|"
echo "| empty | $empty | $(reads "$work/empty.cat") |"
echo "| shipped | $shipped | $(reads data/vorl.cat) |"
echo
echo "| goal | ratio | goal met |"
echo "|---|---:|---|"
echo "| shipped catalogue at most 1.3 times the empty one | $ratio | $met |"
echo
