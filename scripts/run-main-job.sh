#!/usr/bin/env bash
# The main job: the host program runs the three maintenance commands without
# a terminal, against its built-in virtual printer, and prints every page,
# every choice and the decoded summary of what the printer received.
#
# Each command takes its default choices (radio buttons and pickers as they
# come: "All Colors", every picker at 4); where a page's current button is
# "Cancel", the answer is the button that goes on, so each wizard sends its
# job. Buttons are given by number, which does not depend on the language:
# nozzle check 2 "Print", 2 "Finish"; head cleaning 2 "Start", 2 "Finish".
# The alignment wizard's current buttons already walk its main path.
#
#   scripts/run-main-job.sh BUILD_DIR    (after building, e.g., the release preset)
#
# The captures and their listings land in BUILD_DIR/main-job/.
set -euo pipefail

build=${1:?usage: scripts/run-main-job.sh BUILD_DIR}
vorl="$build/bin/vorl"
out="$build/main-job"
[ -x "$vorl" ] || { echo "main-job: $vorl not found; build first" >&2; exit 1; }
mkdir -p "$out"

run() {
  local slug=$1
  shift
  echo "######## vorl run $slug $*"
  "$vorl" run "$slug" --capture "$out/$slug.prn" "$@" </dev/null
  echo
}

run nozzle-check -a 2 -a 2
run head-cleaning -a 2 -a 2
run head-alignment --defaults

echo "######## vorl decode (summaries)"
for slug in nozzle-check head-cleaning head-alignment; do
  printf '%s: ' "$slug"
  "$vorl" decode "$out/$slug.prn" | tail -n 1
done
