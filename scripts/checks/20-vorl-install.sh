#!/usr/bin/env bash
# cmake --install puts the program, the plug-in and the data under a prefix,
# and the installed program finds all of them there: it lists the commands
# in German from the installed catalogue, draws on the installed sample
# images and streams the installed sheet data. Uses the i386 build of the
# test run when it exists, else builds one of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/i386
if [ ! -x "$build/bin/vorl" ]; then
  build=build/vorl-install-check
  log=$(mktemp)
  if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORL_BUILD_TESTS=OFF &&
         cmake --build "$build"; } > "$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    echo "20-vorl-install: the build failed" >&2
    exit 1
  fi
  rm -f "$log"
fi

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "20-vorl-install: $*" >&2; exit 1; }
for file in bin/vorl share/vorl/vorl.cat share/vorl/samples/good.bmp share/vorl/samples/cleaning-needed.bmp \
            share/vorl/sheets/black.prn share/vorl/sheets/color.prn; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done
plugin=$(find "$prefix" -name libvorl.so | head -n 1)
[ -n "$plugin" ] || fail "libvorl.so was not installed"

vorl="$prefix/bin/vorl"
"$vorl" --language de list | grep -q "Düsentest" || fail "the installed catalogue was not used"
"$vorl" --help | grep -q -- "--plugin TEXT *The plug-in to load (default: $prefix/" || fail "the default plug-in is not the installed one"

cd "$prefix"
log=$(SOURCE_DATE_EPOCH=1205589909 "$vorl" --language 0 run nozzle-check -a Print -a Finish 2>&1 </dev/null)
grep -q "not found" <<<"$log" && fail "a default resource was not found: $log"
grep -q "Image \"Good\": $prefix/share/vorl/samples/good.bmp" <<<"$log" || fail "the installed sample image was not named: $log"
grep -q "decoded: 139 bytes, 23 commands, 3 remote blocks" <<<"$log" || fail "unexpected nozzle check: $log"

log=$("$vorl" --language 0 run head-alignment -a "Next >" -a "Skip >>" -a Print -a Cancel 2>&1 </dev/null) || true
sheet=$(stat -c %s "$prefix/share/vorl/sheets/black.prn")
grep -q "sheet data: $sheet bytes" "$prefix/vorl-head-alignment.txt" || fail "the installed black sheet data was not streamed: $log"
echo "20-vorl-install: program, plug-in and data installed and found under the prefix"
