#!/usr/bin/env bash
# Builds the release configuration in build/bench-release, runs every
# benchmark and measuring tool of bench/ and writes bench/RESULTS.md.
#
#   scripts/bench.sh [--quick] [--update-callgrind-baseline]
#
# --quick: one repetition of each benchmark instead of ten (a rough look).
# --update-callgrind-baseline: store this run's instruction counts as the
#   new baseline in bench/callgrind/baseline.txt.
# Timings are figures, not tests: nothing here fails on a slow result. The
# script fails only when something cannot be built or run.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=10
update_baseline=no
for arg in "$@"; do
  case "$arg" in
    --quick) repetitions=1 ;;
    --update-callgrind-baseline) update_baseline=yes ;;
    *) echo "usage: $0 [--quick] [--update-callgrind-baseline]" >&2; exit 2 ;;
  esac
done

scripts/deps.sh test

build=build/bench-release
parts=$build/results
mkdir -p "$parts"
rm -f "$parts"/*
# A home of the bench's own: the jobs the benchmarks send to real outputs
# (/dev/null, files) go into this history, not the user's, and the user's
# configured printer is never used.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config
unset VORL_PRINTER

load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
cmake --preset release -B "$build" > "$parts/configure.log" 2>&1 || { cat "$parts/configure.log"; exit 1; }
targets=(vorl vorl_bench_jobs vorl_bench_catalogue vorl_footprint vorl_callgrind_job
         vorl_measure_command vorl_read_counter vorl_compare_commands vorl_minimal_host vorl_list_host
         vorl_recording vorl_replay_host vorl_straight_host_gen vorl_app commandtovorl vorl_samples
         vorl_translations vorl_man)
ninja -C "$build" "${targets[@]}" > "$parts/build.log" 2>&1 || { tail -40 "$parts/build.log"; exit 1; }

# One core for every timed run, away from core 0 where the system is busiest.
pin=()
cpu=$(( $(nproc) - 1 ))
if command -v taskset > /dev/null && [ "$cpu" -gt 0 ]; then pin=(taskset -c "$cpu"); fi
bench_flags=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
             --benchmark_min_time=0.1 --benchmark_enable_random_interleaving=true)

echo "== job throughput and sheet growth"
"${pin[@]}" "$build/bench/vorl_bench_jobs" "${bench_flags[@]}" --markdown="$parts/jobs.md" | tee "$parts/jobs.log"
echo "== catalogue"
"${pin[@]}" "$build/bench/vorl_bench_catalogue" "${bench_flags[@]}" --markdown="$parts/catalogue.md" | tee "$parts/catalogue.log"
echo "== memory"
# Bound at load, so that lazy binding's register saves do not count as stack use.
LD_BIND_NOW=1 "$build/bench/vorl_footprint" --markdown="$parts/memory.md"

# Largest stack frames the compiler reported for the plug-in's functions.
{
  echo "Largest frames the compiler reports for the plug-in (-fstack-usage, release build):"
  echo
  echo "| function | frame | kind |"
  echo "|---|---:|---|"
  find "$build/src" -name '*.su' -exec cat {} + | sort -t$'\t' -k2,2nr | head -8 |
    awk -F'\t' '{ sub(/^[^:]*:[0-9]+:[0-9]+:/, "", $1); printf "| `%s` | %s B | %s |\n", $1, $2, $3 }'
  echo
} >> "$parts/memory.md"

echo "== instruction counts (callgrind)"
baseline=bench/callgrind/baseline.txt
{
  echo "## Instruction counts (callgrind)"
  echo
  echo "Instructions executed in each job's perform calls (collection on only around them), with a"
  echo "write callback that only counts. The figures repeat exactly from run to run; the baseline is"
  echo "\`$baseline\`, so a change that makes them grow shows here."
  echo
  echo "| job | instructions | baseline | change |"
  echo "|---|---:|---:|---:|"
} > "$parts/callgrind.md"
new_baseline=$(grep '^#' "$baseline")
for job in nozzle_check alignment_main_path; do
  out=$parts/callgrind.$job.out
  valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
    "$build/bench/vorl_callgrind_job" "$job" > "$parts/callgrind.$job.log" 2>&1
  count=$(awk '/^summary:/ { print $2 }' "$out")
  before=$(awk -v job="$job" '$1 == job { print $2 }' "$baseline")
  change=$(awk -v now="$count" -v was="${before:-0}" \
    'BEGIN { if (was == 0) print "new"; else printf "%+.2f %%%s\n", (now - was) * 100 / was, (now > was ? " **grew**" : "") }')
  echo "| $job | $count | ${before:-none} | $change |" >> "$parts/callgrind.md"
  new_baseline+=$'\n'"$job $count"
  {
    echo
    echo "Where the instructions of $job go (self cost, top functions):"
    echo
    echo '```'
    callgrind_annotate "$out" 2>/dev/null | sed -n '/file:function/,$p' | sed -n '3,8p' |
      sed -E 's/ \[[^]]*\]$//; s/\?\?\?://'
    echo '```'
  } >> "$parts/callgrind.details"
done
cat "$parts/callgrind.details" >> "$parts/callgrind.md"
echo >> "$parts/callgrind.md"
if [ "$update_baseline" = yes ]; then
  echo "$new_baseline" > "$baseline"
  echo "callgrind baseline updated in $baseline"
fi

echo "== host program"
bench/host_program.sh "$build" > "$parts/host.md" 2> "$parts/host.log" || {
  {
    echo "## The host program"
    echo
    echo "Pending: the host program could not be measured in this run (see $parts/host.log)."
    echo
  } > "$parts/host.md"
}

echo "== resource reads"
bench/resource_reads.sh "$build" > "$parts/resources.md" 2> "$parts/resources.log" || {
  {
    echo "## Resource reads: the catalogue"
    echo
    echo "Pending: the host program could not be measured in this run (see $parts/resources.log)."
    echo
  } > "$parts/resources.md"
}

echo "== host programs against their floors"
rounds=21
[ "$repetitions" -eq 1 ] && rounds=5
"${pin[@]}" bench/host_speed.sh "$build" "$rounds" > "$parts/speed.md" 2> "$parts/speed.log" || {
  {
    echo "## The host programs against their floors"
    echo
    echo "Pending: the host programs could not be measured in this run (see $parts/speed.log)."
    echo
  } > "$parts/speed.md"
}

echo "== output path"
bench/run_safety.sh "$build" > "$parts/output.md" 2> "$parts/output.log" || {
  {
    echo "## The output path"
    echo
    echo "Pending: the output path could not be measured in this run (see $parts/output.log)."
    echo
  } > "$parts/output.md"
}

# Every table row whose goal column says no, by section.
missed() { awk -F'|' '/\*\*no\*\*/ { gsub(/^ +| +$/, "", $2); printf "%s%s", sep, $2; sep = ", " }' "$1"; }
# The same within the subsection whose title starts with $2.
missed_in() {
  grep -q '^Pending' "$1" && { echo "not measured (pending)"; return; }
  awk -F'|' -v title="### $2" 'index($0, "### ") == 1 { inside = index($0, title) == 1 }
    inside && /\*\*no\*\*/ { gsub(/^ +| +$/, "", $2); printf "%s%s", sep, $2; sep = ", " }' "$1"
}

{
  echo "# Performance results"
  echo
  echo "Written by \`scripts/bench.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'). Benchmarks are figures, not tests:"
  echo "nothing fails on timing. Ratios compare runs made in the same process, one after the other."
  echo
  echo "| machine | |"
  echo "|---|---|"
  echo "| processor | $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores |"
  echo "| memory | $(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) |"
  echo "| system | $(uname -sr), $(. /etc/os-release && echo "$PRETTY_NAME") |"
  echo "| compiler | $(c++ --version | head -1) |"
  echo "| Google Benchmark | $(dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null || echo unknown) |"
  echo "| commit | $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src bench ':!bench/RESULTS.md' || echo ' with local changes') |"
  echo "| timed runs | pinned to core ${cpu}; fastest of $repetitions repetitions, run in random order; load average at start $load_at_start |"
  echo
  echo "## Goals"
  echo
  echo "| goal | missed by |"
  echo "|---|---|"
  echo "| job ratio to the write replay at most 1.10 | $(missed "$parts/jobs.md") |"
  echo "| full catalogue load ratio at most 1.5 | $(missed "$parts/catalogue.md") |"
  echo "| deepest stack use at most 8 KiB | $(missed "$parts/memory.md") |"
  echo "| nozzle check with the shipped catalogue at most 1.3 times an empty one | $(missed "$parts/resources.md") |"
  echo "| \`vorl --version\` at most 1.4 × the least C host of the plug-in, \`vorl list\` 1.3 × a C host that makes the same list | $(missed_in "$parts/speed.md" 'Start-up') |"
  echo "| head alignment, 2 × 100 MiB to /dev/null: at most 1.03 × a straight-line C host of its host calls | $(missed_in "$parts/speed.md" 'The head alignment') |"
  echo "| one-shot cleaning \`vorl clean -o FILE\` at most 1.2 × \`commandtovorl\` | $(missed_in "$parts/speed.md" 'The one-shot cleaning') |"
  echo "| output: write calls, decode against cat, peak RSS 2 GB against 10 MB | $(missed "$parts/output.md") |"
  echo
  echo "An empty cell means the goal is met. Why a goal is missed: see *Findings* at the end."
  echo
  cat "$parts/jobs.md" "$parts/catalogue.md" "$parts/memory.md" "$parts/callgrind.md" "$parts/host.md" \
    "$parts/resources.md" "$parts/speed.md" "$parts/output.md"
  cat bench/findings.md
} > bench/RESULTS.md
echo "wrote bench/RESULTS.md"
