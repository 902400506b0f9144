#!/bin/sh
# check.sh XGETTEXT MSGFMT SCRATCH XGETTEXT-ARGS... -- SOURCES...
# Run from po/: every language in LINGUAS has a .po that msgfmt --check
# accepts, that marks itself as not reviewed by native speakers, and that
# translates every message the sources mark (none missing, none fuzzy);
# no .po translates a message the sources no longer have; every source of
# the program that marks a message is in POTFILES.
set -eu
xgettext=$1 msgfmt=$2 scratch=$3
shift 3
args=""
while [ "$1" != -- ]; do args="$args $1"; shift; done
shift
mkdir -p "$scratch"
# shellcheck disable=SC2086
"$xgettext" $args -o "$scratch/vorl.pot" "$@"
msgids=$(grep -c '^msgid ' "$scratch/vorl.pot")
status=0
for language in $(grep -v '^#' LINGUAS); do
  po=$language.po
  if [ ! -f "$po" ]; then echo "$po: missing"; status=1; continue; fi
  "$msgfmt" --check -o /dev/null "$po" || { echo "$po: msgfmt --check failed"; status=1; continue; }
  grep -q '^# Not reviewed by native speakers' "$po" || { echo "$po: no 'Not reviewed by native speakers' note"; status=1; }
  stats=$(LC_ALL=C "$msgfmt" --statistics -o /dev/null "$po" 2>&1)
  case "$stats" in
    *fuzzy*|*untranslated*) echo "$po: $stats"; status=1 ;;
  esac
  # The header counts as one msgid in the template, not in the statistics.
  translated=$(echo "$stats" | sed -n 's/^\([0-9]*\) translated.*/\1/p')
  missing=$(msgcmp "$po" "$scratch/vorl.pot" 2>&1 >/dev/null | grep -c 'this message is used but not defined' || true)
  if [ "$missing" -ne 0 ]; then echo "$po: $missing marked messages without a translation (run the vorl_update_po target)"; status=1; fi
  if [ "$translated" -ne $((msgids - 1)) ]; then
    echo "$po: $translated translations for $((msgids - 1)) marked messages (run the vorl_update_po target)"; status=1
  fi
done
# A file that marks messages but is not listed would have them never
# extracted, and shown in English whatever the language.
for file in $(grep -rlE '(^|[^A-Za-z0-9_])[NP]?_\("' ../apps ../hostlib --include='*.cpp' --include='*.h' |
              grep -v '/tests/' | sed 's|^\.\./||' | sort); do
  grep -qx "$file" POTFILES || { echo "POTFILES: $file marks messages but is not listed"; status=1; }
done
exit $status
