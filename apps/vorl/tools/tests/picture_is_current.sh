#!/bin/sh
# Fails when docs/alignment-wizard.svg no longer shows what the plug-in does.
# Usage: picture_is_current.sh DRIVER PLUGIN COMMITTED_SVG WORK_DIR
set -eu
driver=$1 plugin=$2 committed=$3 work=$4
command -v dot >/dev/null 2>&1 || { echo "Graphviz's dot is not installed: not compared"; exit 77; }
"$driver" --plugin "$plugin" graph --command 3 -o "$work/alignment-wizard.svg"
if ! cmp -s "$work/alignment-wizard.svg" "$committed"; then
    echo "$committed is out of date; regenerate it with:"
    echo "  vorl graph --command 3 -o docs/alignment-wizard.svg"
    exit 1
fi
