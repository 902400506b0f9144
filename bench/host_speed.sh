#!/usr/bin/env bash
# The host programs against their floors, each ratio from one interleaved run
# (vorl_compare_commands: every round runs each command once, in a shuffled
# order; medians):
#   - start-up: `vorl --version` against the least C host that loads the
#     plug-in and prints its version (goal: at most 1.4 times), and `vorl list`
#     against the least C host that makes the same list (goal: 1.3 times);
#   - the one-shot cleaning: `vorl clean -o FILE` against the same job through
#     the CUPS filter, a command file on its standard input (goal: 1.2 times);
#   - the head alignment with two 100 MiB sheets into /dev/null against a
#     straight-line C host of its recorded host calls (goal: 1.03 times), and,
#     as information, against `cat` of its two sheets.
# Everything runs from an install of the build into a scratch prefix, so each
# program finds its plug-in and data as it would on a user's machine.
# Prints a markdown section; called by scripts/bench.sh with its build
# directory and the number of rounds. Figures, not tests.
set -euo pipefail
build=$(readlink -f "${1:?usage: $0 BUILD_DIR [ROUNDS]}")
rounds=${2:-21}
source=$(readlink -f "$(dirname "$0")/..")
long_rounds=$(( rounds > 11 ? 11 : rounds ))

echo "## The host programs against their floors"
echo
pending() { echo "Pending: $1"; echo; exit 0; }
ninja -C "$build" vorl_app commandtovorl vorl_samples vorl_translations vorl_compare_commands vorl_minimal_host \
  vorl_list_host vorl_recording vorl_replay_host vorl_straight_host_gen > /dev/null 2>&1 || pending "the programs do not build in this tree."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# What the install needs; everything when that is not enough.
ninja -C "$build" vorl_man > /dev/null 2>&1 || true
cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 ||
  { ninja -C "$build" > /dev/null 2>&1 && cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1; } ||
  pending "cmake --install failed."
cd "$work"
export SOURCE_DATE_EPOCH=1205589909 LC_ALL=C.UTF-8
# A home of the bench's own: the jobs sent to real outputs (/dev/null, a file)
# go into this history, not the user's, and no configured printer applies.
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
unset VORL_PRINTER
vorl=$prefix/bin/vorl
filter=$prefix/lib/cups/filter/commandtovorl
plugin=$(find "$prefix" -name libvorl.so | head -n 1)
compare() { "$build/bench/vorl_compare_commands" "$@"; }
mkdir -p "$work/bin"
for program in vorl_minimal_host vorl_list_host vorl_replay_host; do cp "$build/bench/$program" "$work/bin/"; done
minimal=$work/bin/vorl_minimal_host
replay=$work/bin/vorl_replay_host
list_host=$work/bin/vorl_list_host
# Every program timed here and the plug-in are written anew in one stream
# (cp), each as the others: how a file was written changes how fast it
# starts. The same vorl binary started 0.07 ms (a tenth) faster after a cp
# than as cmake --install wrote it, in one interleaved run; for the small C
# hosts it made no difference.
rewrite() { cp "$1" "$1.new" && mv "$1.new" "$1"; }
for file in "$vorl" "$filter" "$plugin" "$minimal" "$list_host" "$replay"; do rewrite "$file"; done
straight_gen=$build/bench/vorl_straight_host_gen
data=$(dirname "$(find "$prefix" -path '*/sheets/black.prn' | head -n 1)")/..
# The straight-line host is compiled as this build compiles its C code.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
cc=$(cache CMAKE_C_COMPILER)
cflags="$(cache CMAKE_C_FLAGS) $(cache CMAKE_C_FLAGS_RELEASE)"

# "NAME MEDIAN MIN MAX PEAK_KIB" lines -> a field of NAME
fig() { awk -v n="$2" -v f="$3" '$1 == n { print $f }' "$1"; }
ms() { awk -v v="$(fig "$1" "$2" 2)" 'BEGIN { printf "%.2f ms", v }'; }
rss() { awk -v v="$(fig "$1" "$2" 5)" 'BEGIN { printf "%.1f MiB", v / 1024 }'; }
ratio() { awk -v a="$(fig "$1" "$2" 2)" -v b="$(fig "$1" "$3" 2)" 'BEGIN { printf "%.2f", a / b }'; }
# How many shared objects the dynamic linker maps for a run of the command.
objects() { LD_DEBUG=files "$@" 2>&1 > /dev/null | grep -c 'generating link map' || true; }
goal() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g) ? "yes" : "**no**" }'; }

echo "Release build, installed into a scratch prefix. Each table comes from one run of"
echo "\`vorl_compare_commands\`: one untimed warm-up round, then rounds that run every command of"
echo "the table once, in an order shuffled anew each round; the figures are medians, peak RSS is"
echo "the largest of the runs. Ratios compare medians of the same run."
echo

# Start-up.
"$vorl" list > vorl-list.txt 2> /dev/null || pending "\`vorl list\` failed."
"$list_host" "$plugin" "$data" > host-list.txt || pending "the C host's list failed."
same_list=$(cmp -s vorl-list.txt host-list.txt && echo "the same $(wc -l < host-list.txt) lines" || echo "**different lines**")
compare "$rounds" -- minimal "$minimal" "$plugin" -- version "$vorl" --version \
  -- list_host "$list_host" "$plugin" "$data" -- list "$vorl" list > startup.txt
version_ratio=$(ratio startup.txt version minimal)
list_ratio=$(ratio startup.txt list list_host)
echo "### Start-up: the least C hosts of the plug-in"
echo
echo "\`vorl_minimal_host\` (\`bench/minimal_host.c\`) loads the plug-in with dlopen, looks up"
echo "vorlGetVersion and prints the version: what every host of the plug-in must do, and what"
echo "\`vorl --version\` does. \`vorl_list_host\` (\`bench/list_host.c\`) makes the list \`vorl list\`"
echo "makes ($same_list): it initializes the plug-in with bare C services, names the sheets and"
echo "the sample pictures (each checked to be a file), asks for the command list, prints it and"
echo "releases the plug-in. All four in one run, $rounds rounds. The shared objects are those the"
echo "dynamic linker maps for the run (\`LD_DEBUG=files\`), the plug-in included."
echo
echo "| command | wall time | peak RSS | shared objects loaded | ratio to its C host | goal | met |"
echo "|---|---:|---:|---:|---:|---:|---|"
echo "| \`vorl_minimal_host libvorl.so\` | $(ms startup.txt minimal) | $(rss startup.txt minimal) | $(objects "$minimal" "$plugin") | 1.00 | | |"
echo "| \`vorl --version\` | $(ms startup.txt version) | $(rss startup.txt version) | $(objects "$vorl" --version) | $version_ratio | 1.4 | $(goal "$version_ratio" 1.4) |"
echo "| \`vorl_list_host libvorl.so DATA\` | $(ms startup.txt list_host) | $(rss startup.txt list_host) | $(objects "$list_host" "$plugin" "$data") | 1.00 | | |"
echo "| \`vorl list\` | $(ms startup.txt list) | $(rss startup.txt list) | $(objects "$vorl" list) | $list_ratio | 1.3 | $(goal "$list_ratio" 1.3) |"
echo "| \`vorl list\` to the version host | | | | $(ratio startup.txt list minimal) | | |"
echo
# The one-shot cleaning.
printf '#CUPS-COMMAND\nClean all\n' > clean.cmd
env -i SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH "$filter" 1 user title 1 '' < clean.cmd > filter.prn 2> /dev/null ||
  pending "the CUPS filter did not run the command file."
"$vorl" clean -o clean.prn > /dev/null 2>&1 || pending "\`vorl clean -o FILE\` failed."
same=$(cmp -s filter.prn clean.prn && echo "the same $(stat -c %s clean.prn) bytes" || echo "**different bytes**")
compare "$rounds" -- filter '<clean.cmd' '>filter.prn' "$filter" 1 user title 1 '' \
  -- clean "$vorl" clean -o clean.prn > clean.txt
clean_ratio=$(ratio clean.txt clean filter)
echo "### The one-shot cleaning: \`vorl clean\` against the CUPS filter"
echo
echo "Both send the head cleaning of all colours into a file ($same): \`commandtovorl\` with"
echo "five arguments, the command file \`#CUPS-COMMAND\\nClean all\\n\` on its standard input and its"
echo "standard output redirected to the file, and \`vorl clean -o FILE\`. $rounds rounds."
echo
echo "| command | wall time | peak RSS | shared objects loaded | ratio to the filter | goal | met |"
echo "|---|---:|---:|---:|---:|---:|---|"
echo "| \`commandtovorl 1 user title 1 '' < clean.cmd > FILE\` | $(ms clean.txt filter) | $(rss clean.txt filter) | $(objects "$filter" 1 user title 1 '' < clean.cmd) | 1.00 | | |"
echo "| \`vorl clean -o FILE\` | $(ms clean.txt clean) | $(rss clean.txt clean) | $(objects "$vorl" clean -o clean.prn) | $clean_ratio | 1.2 | $(goal "$clean_ratio" 1.2) |"
echo

# The head alignment with two 100 MiB sheets. The sheets are written in 128 KiB
# blocks, as the program writes its capture (in 64 KiB blocks): a file written
# in small pieces (`yes | head -c`) is slower to read back, which made `cat` of
# such sheets a flattering baseline.
yes 'own sheet data 0123456789' | head -c 1048576 > block.bin || true
sheet() { for _ in $(seq "$2"); do echo block.bin; done | xargs cat > "$1"; }
sheet black.prn 100
sheet color.prn 100
yes 'own sheet data 0123456789' | head -c 104857600 > piecewise.prn || true
sheets=(--sheet-black black.prn --sheet-color color.prn)
"$vorl" "${sheets[@]}" run head-alignment --defaults -o capture.prn > /dev/null 2>&1 ||
  pending "the head alignment with 100 MiB sheets failed."
# The record: the same run with the recording plug-in between vorl and the
# plug-in, then the floor's replay of it into a file, which must give the
# capture's bytes.
VORL_RECORD_PLUGIN=$plugin VORL_RECORD_FILE=job.rec "$vorl" --plugin "$build/bench/libvorl_recording.so" \
  "${sheets[@]}" run head-alignment --defaults -o recorded.prn > /dev/null 2>&1 || pending "the recorded run failed."
"$straight_gen" job.rec straight.c || pending "the straight-line host could not be written."
# shellcheck disable=SC2086 # the flags are words
"$cc" $cflags -std=c99 -I"$source/include" -I"$source/bench" straight.c "$source/bench/c_services.c" -o straight_host ||
  pending "the straight-line host did not compile."
rewrite straight_host
"$replay" job.rec replayed.prn || pending "the replay of the recorded host calls failed."
./straight_host straight.prn || pending "the straight-line host failed."
faithful=yes
cmp -s capture.prn recorded.prn && cmp -s capture.prn replayed.prn && cmp -s capture.prn straight.prn || faithful=no
read -r _ calls reads writes bytes performs < <("$replay" --counts job.rec | grep '^printer')
read -r _ r_calls r_reads r_writes _ r_performs < <("$replay" --counts job.rec | grep '^rehearsal')
rm -f recorded.prn replayed.prn straight.prn
compare "$long_rounds" -- vorl "$vorl" "${sheets[@]}" run head-alignment --defaults -o /dev/null \
  -- floor ./straight_host /dev/null -- replay "$replay" job.rec /dev/null -- cat_sheets cat black.prn color.prn \
  -- cat_capture cat capture.prn -- cat_piecewise cat piecewise.prn piecewise.prn > alignment.txt
floor_ratio=$(ratio alignment.txt vorl floor)
echo "### The head alignment, two 100 MiB sheets, into /dev/null"
echo
echo "\`vorl run head-alignment --defaults -o /dev/null\` with two sheets of 104857600 bytes, each"
echo "written in 128 KiB blocks; the capture is $(stat -c %s capture.prn) bytes. $long_rounds rounds."
echo
echo "The floor is a straight-line C host of the host calls the plug-in made in this run: they are"
echo "recorded by \`libvorl_recording.so\`, loaded by vorl as its plug-in, which loads the real one"
echo "and puts itself between it and vorl's services and write callback; \`vorl_straight_host_gen\`"
echo "(\`bench/straight_host_gen.cpp\`) writes them out as C, one statement per call and a counted"
echo "loop per run of equal calls, compiled here with this build's C compiler and release flags"
echo "(\`$cc $cflags\`). Nothing is interpreted at run time and the plug-in is not loaded. Its"
echo "services are a bare C host's, called through a table as the plug-in calls them: malloc and"
echo "free, the clock, open(2) and a 64 KiB buffer per sheet whose common read is a bounds check"
echo "and a copy, and a write callback that copies into a 64 KiB output buffer passed to"
echo "\`write(2)\` when full and at the end of every perform call, as vorl's outputs do. Into a file,"
echo "the straight-line host and the replay below give the capture's bytes: $( [ "$faithful" = yes ] && echo "checked in this run, identical" || echo "**not identical in this run: the floor is not faithful**")."
echo
echo "What the floor makes: $calls host calls, of which $reads reads and $writes writes of $bytes"
echo "bytes, over $performs perform calls (in English the program names no catalogue: see docs/design.md). vorl also"
echo "rehearses the command before it runs it for the printer: a whole run in which each sheet ends at"
echo "its first read (what it had left is counted instead) and the bytes are dropped ($r_calls host calls, $r_reads reads, $r_writes writes, $r_performs"
echo "perform calls). That run is the program's own work, so the floor leaves it out."
echo
echo "\`vorl_replay_host\` is the floor this table had before: the same calls, read from the record"
echo "and dispatched one by one through the toolkit's services. It is shown for comparison only: its"
echo "loop over the record is work no host of the plug-in does."
echo
echo "| command | wall time | peak RSS |"
echo "|---|---:|---:|"
echo "| \`vorl run head-alignment --defaults -o /dev/null\` | $(ms alignment.txt vorl) | $(rss alignment.txt vorl) |"
echo "| floor: the straight-line C host | $(ms alignment.txt floor) | $(rss alignment.txt floor) |"
echo "| the record interpreted: \`vorl_replay_host job.rec /dev/null\` | $(ms alignment.txt replay) | $(rss alignment.txt replay) |"
echo "| \`cat\` of the two sheets | $(ms alignment.txt cat_sheets) | $(rss alignment.txt cat_sheets) |"
echo "| \`cat\` of the capture | $(ms alignment.txt cat_capture) | $(rss alignment.txt cat_capture) |"
echo "| \`cat\` of the same bytes written by \`yes \\| head -c\` | $(ms alignment.txt cat_piecewise) | $(rss alignment.txt cat_piecewise) |"
echo
# Instructions of whole runs (callgrind, user space, every instruction from
# the first): exact from run to run, where the times are not.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=count.out "$@" > /dev/null 2>&1 &&
    awk '/^summary:/ { print $2 }' count.out || echo "n/a"
  rm -f count.out
}
if command -v valgrind > /dev/null; then
  i_vorl=$(instructions "$vorl" "${sheets[@]}" run head-alignment --defaults -o /dev/null)
  i_floor=$(instructions ./straight_host /dev/null)
  i_replay=$(instructions "$replay" job.rec /dev/null)
  per() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.3f", a / b; else print "n/a" }'; }
  echo "Instructions of the whole runs (callgrind), which repeat exactly where the times do not:"
  echo
  echo "| run | instructions | ratio to the floor |"
  echo "|---|---:|---:|"
  echo "| vorl | $i_vorl | $(per "$i_vorl" "$i_floor") |"
  echo "| floor: the straight-line C host | $i_floor | 1.000 |"
  echo "| the record interpreted (\`vorl_replay_host\`) | $i_replay | $(per "$i_replay" "$i_floor") |"
  echo
fi
echo "| ratio | value | goal | met |"
echo "|---|---:|---:|---|"
echo "| vorl to the straight-line floor | $floor_ratio | 1.03 | $(goal "$floor_ratio" 1.03) |"
echo "| vorl to \`cat\` of its sheets (information: the floor's own ratio is the next but one) | $(ratio alignment.txt vorl cat_sheets) | | |"
echo "| vorl to the interpreted replay | $(ratio alignment.txt vorl replay) | | |"
echo "| the straight-line floor to \`cat\` of the sheets | $(ratio alignment.txt floor cat_sheets) | | |"
echo "| the interpreted replay to the straight-line floor | $(ratio alignment.txt replay floor) | | |"
echo "| vorl to \`cat\` of its capture | $(ratio alignment.txt vorl cat_capture) | | |"
echo "| \`cat\` of sheets written by \`yes \\| head -c\` to \`cat\` of the same bytes in large blocks | $(ratio alignment.txt cat_piecewise cat_sheets) | | |"
echo
