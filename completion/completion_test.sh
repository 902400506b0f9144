#!/usr/bin/env bash
# Drives the completion function as bash does, with COMP_WORDS and
# COMP_CWORD, and checks what it offers. Device nodes come from a stand-in
# /dev/usb, found through a compgen that looks in the test's directory.
set -uo pipefail
completion=${1:?usage: completion_test.sh COMPLETION_FILE}
# shellcheck source=/dev/null
source "$completion"

failures=0
# offers WORDS... -- EXPECTED...: COMPREPLY, sorted, equals EXPECTED, sorted.
offers() {
    local words=() expected=()
    while [[ $1 != -- ]]; do words+=("$1"); shift; done
    shift
    expected=("$@")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    _vorl
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    want=$(printf '%s\n' "${expected[@]}" | sort | tr '\n' ' ')
    if [[ $got != "$want" ]]; then
        echo "completion of '${words[*]}': got [$got], want [$want]" >&2
        failures=$((failures + 1))
    fi
}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir -p usb && touch usb/lp0 usb/lp1 capture.prn notes.txt
# The machine may have no /dev/usb: the device pattern looks in the stand-in.
compgen() {
    if [[ $1 == -G && $2 == /dev/usb/lp* ]]; then
        builtin compgen -G "$dir/usb/lp*" | sed "s|^$dir/usb|/dev/usb|"
    else
        builtin compgen "$@"
    fi
}

offers vorl "" -- list run decode clean nozzle-check alignment-sheet set-alignment list-queues status devices config history serve catalogue graph
offers vorl de -- decode devices
offers vorl --l -- --language
offers vorl --language "" -- 0 1 2 3 4 5 6 7 8 9 10 11 en de fr it es pt nl sv pl ja zh ko
offers vorl --language j -- ja
offers vorl --language ja r -- run
offers vorl run "" -- 1 2 3 nozzle-check head-cleaning head-alignment
offers vorl run head- -- head-cleaning head-alignment
offers vorl --language de run noz -- nozzle-check
offers vorl run nozzle-check "" --
offers vorl run nozzle-check --j -- --json
offers vorl run nozzle-check --d -- --defaults
offers vorl run nozzle-check -o /dev/usb/ -- /dev/usb/lp0 /dev/usb/lp1
offers vorl run nozzle-check -o cap -- capture.prn
offers vorl run nozzle-check --capture no -- notes.txt
offers vorl run nozzle-check -a Print -a "" --
offers vorl clean "" -- all black color
offers vorl alignment-sheet "" -- 1 2 3
offers vorl decode "" -- - capture.prn notes.txt usb
offers vorl decode --j -- --json
offers vorl list --j -- --json
# Global options may follow the subcommand.
offers vorl list --lang -- --language
offers vorl catalogue "" -- template check
offers vorl catalogue check --st -- --strict
offers vorl graph --format "" -- dot svg
offers vorl graph -c "" -- 1 2 3 nozzle-check head-cleaning head-alignment
offers vorl --ver -- --version
# The new printer subcommands; the queues come from a stand-in lpstat.
lpstat() { [[ $1 == -e ]] && echo office; }
offers vorl config "" -- printer
offers vorl config printer cu -- cups:office
offers vorl config printer /dev/usb/ -- /dev/usb/lp0 /dev/usb/lp1
offers vorl config --unset "" -- printer
offers vorl history -n -- -n
offers vorl history --j -- --json
offers vorl devices --j -- --json
offers vorl status --vi -- --virtual
offers vorl status --q -- --queue

if ((failures > 0)); then
    echo "completion_test: $failures failed" >&2
    exit 1
fi
echo "completion_test: all passed"
