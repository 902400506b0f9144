#!/usr/bin/env bash
# The program's output path against its goals: write(2) calls per job,
# `vorl decode` of a 200 MB capture against cat, and the peak
# memory of decode and of the virtual printer for a 2 GB capture against a
# 10 MB one. Every ratio is against a baseline measured here, in this run.
# Prints a markdown section; called by scripts/bench.sh with its build
# directory. Figures, not tests: nothing fails on a slow result. The run of a
# head alignment against its floor and against cat of its sheets is in
# host_speed.sh.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
runs=5
vorl=$(readlink -f "$build/bin/vorl")
measure=$(readlink -f "$build/bench/vorl_measure_command")
work=$(readlink -f "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
cd "$work"
export SOURCE_DATE_EPOCH=1205589909

# Sheet data that is no stand-in, so a device output gets the whole job,
# written in large blocks (a file written piece by piece reads back slower).
yes 'own sheet data 0123456789' | head -c 1048576 > block.bin || true
sheet() { for _ in $(seq "$2"); do echo block.bin; done | xargs cat > "$1"; }
sheet one.prn 1
sheet hundred.prn 100
sheet giga.prn 1024

# "12.3 ms | 4.5 MiB" -> field 1 (ms) or 2 (MiB)
field() { awk -F'|' -v f="$2" '{ gsub(/[^0-9.]/, "", $f); print $f }' <<<"$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
goal() { awk -v r="$1" -v g="$2" 'BEGIN { print (r != "n/a" && r <= g) ? "yes" : "**no**" }'; }

echo "## The output path"
echo
echo "Release build; wall times are the median of $runs runs, peak RSS is the largest process."
echo "Sheets are own data (not the stand-ins), so a device output gets every job."
echo

echo "### Write calls per job"
echo
echo "\`strace -f -y\` names the file of every write(2), writev(2) and pwrite64(2) call of the run;"
echo "counted are those on the file the job went to, whatever its name when written: vorl writes a"
echo "file output into a temporary file beside it (\`out.prn.XXXXXX\`) and renames it over the"
echo "output at the end, so the final path alone sees none. The goal, at most 2 × ceil(bytes /"
echo "64 KiB) per job, is checked here against the stricter 2 × ceil(all bytes / 64 KiB) of the"
echo "whole run."
echo
echo "| run | bytes | write calls | goal bound | met |"
echo "|---|---:|---:|---:|---|"
write_row() {
  local title=$1; shift
  rm -f out.prn
  strace -f -qq -y -e trace=write,writev,pwrite64 -o trace.log "$vorl" "$@" -o out.prn > /dev/null 2>&1 || true
  local bytes calls bound
  bytes=$(stat -c %s out.prn 2>/dev/null || echo 0)
  # "PID write(5</work/out.prn.AbCdEf>, ...": the output, or its temporary file.
  calls=$(grep -cE "^[0-9]+ +(write|writev|pwrite64)\([0-9]+<$work/out\.prn(\.[^/>]*)?>" trace.log || true)
  [ "$bytes" -gt 0 ] && [ "$calls" -eq 0 ] && calls="**none seen**"

  bound=$(( 2 * ( (bytes + 65535) / 65536 ) ))
  local met='**no**'
  [[ "$calls" =~ ^[0-9]+$ ]] && [ "$calls" -le "$bound" ] && met=yes
  echo "| $title | $bytes | $calls | $bound | $met |"
}
write_row "nozzle check" run nozzle-check -a Print -a Finish
write_row "head alignment, 1 MiB sheets" --sheet-black one.prn --sheet-color one.prn run head-alignment --defaults
write_row "head alignment, 100 MiB sheets" --sheet-black hundred.prn --sheet-color hundred.prn run head-alignment --defaults
echo

echo "### Speed against cat"
echo
"$vorl" --sheet-black hundred.prn --sheet-color hundred.prn run head-alignment --defaults -o big.prn > /dev/null
cat_fig=$("$measure" "$runs" sh -c 'cat big.prn > /dev/null')
decode_fig=$("$measure" "$runs" "$vorl" decode big.prn)
decode_ratio=$(ratio "$(field "$decode_fig" 1)" "$(field "$cat_fig" 1)")
echo "The capture of the 100 MiB alignment is $(stat -c %s big.prn) bytes; \`cat\` of it to /dev/null is"
echo "the baseline."
echo
echo "| command | wall time | peak RSS | ratio to cat | goal | met |"
echo "|---|---:|---:|---:|---:|---|"
echo "| \`cat capture > /dev/null\` | $cat_fig | 1.00 | | |"
echo "| \`vorl decode capture\` | $decode_fig | $decode_ratio | 4 | $(goal "$decode_ratio" 4) |"
echo

echo "### Peak memory, 2 GB against 10 MB"
echo
"$vorl" run head-alignment --defaults --capture small.prn > /dev/null
small_vp=$("$measure" 1 "$vorl" run head-alignment --defaults --capture small2.prn)
giga_vp=$("$measure" 1 "$vorl" --sheet-black giga.prn --sheet-color giga.prn run head-alignment --defaults \
  --capture giga-capture.prn)
small_decode=$("$measure" 1 "$vorl" decode small.prn)
giga_decode=$("$measure" 1 "$vorl" decode giga-capture.prn)
vp_ratio=$(ratio "$(field "$giga_vp" 2)" "$(field "$small_vp" 2)")
decode_rss=$(ratio "$(field "$giga_decode" 2)" "$(field "$small_decode" 2)")
echo "The small capture is the shipped head alignment ($(stat -c %s small.prn) bytes), the large one the"
echo "same with 1 GiB sheets ($(stat -c %s giga-capture.prn) bytes)."
echo
echo "| program | 10 MB: wall time | peak RSS | 2 GB: wall time | peak RSS | RSS ratio | goal | met |"
echo "|---|---:|---:|---:|---:|---:|---:|---|"
echo "| virtual printer (\`vorl run head-alignment\`) | $small_vp | $giga_vp | $vp_ratio | 1.2 | $(goal "$vp_ratio" 1.2) |"
echo "| \`vorl decode\` | $small_decode | $giga_decode | $decode_rss | 1.2 | $(goal "$decode_rss" 1.2) |"
echo
