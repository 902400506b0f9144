#!/usr/bin/env bash
# cmake --install puts the program, the plug-in and the data under a prefix,
# and the installed program finds all of them there: it lists the commands
# in German from the installed catalogue, draws on the installed sample
# images and streams the installed sheet data. The prefix is not the one the
# build was configured with; a DESTDIR install and the installed vorl.pc
# name the installed plug-in, and the tests' C host builds against the
# installed header through pkg-config and runs the installed plug-in. Uses
# the i386 build of the test run when it exists, else builds one of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/i386
if [ ! -x "$build/bin/vorl" ]; then
  build=build/vorl-install-check
  log=$(mktemp)
  if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORL_BUILD_TESTS=OFF \
           -DCMAKE_PROJECT_TOP_LEVEL_INCLUDES="$PWD/cmake/ccache.cmake" &&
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
configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[ "$prefix" != "$configured" ] || { echo "20-vorl-install: the prefix must differ from the configured one" >&2; exit 1; }
cmake --install "$build" --prefix "$prefix" > /dev/null
export LC_ALL=C.UTF-8

fail() { echo "20-vorl-install: $*" >&2; exit 1; }
for file in bin/vorl share/vorl/vorl.cat share/vorl/samples/good.bmp share/vorl/samples/cleaning-needed.bmp \
            share/vorl/sheets/black.prn share/vorl/sheets/color.prn; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done
plugin=$(find "$prefix" -name libvorl.so | head -n 1)
[ -n "$plugin" ] || fail "libvorl.so was not installed"
[ "$(basename "$(dirname "$plugin")")" = vorl ] || fail "the plug-in is not in a directory of its own: $plugin"
for page in man/man1/vorl.1.gz man/man8/commandtovorl.8.gz bash-completion/completions/vorl; do
  [ -f "$prefix/share/$page" ] || fail "share/$page was not installed"
done

# vorl.pc names the installed plug-in and header, wherever the tree went:
# under --prefix, under DESTDIR, and after moving the whole tree.
pcvar() { PKG_CONFIG_PATH=$(dirname "$(find "$1" -name vorl.pc)") pkg-config "${@:2}" vorl; }
[ "$(realpath "$(pcvar "$prefix" --variable=plugin)")" = "$(realpath "$plugin")" ] ||
  fail "pkg-config names $(pcvar "$prefix" --variable=plugin), not $plugin"
destdir=$(mktemp -d)
moved=$(mktemp -d)
trap 'rm -rf "$prefix" "$destdir" "$moved"' EXIT
DESTDIR="$destdir" cmake --install "$build" > /dev/null
staged=$(find "$destdir" -name libvorl.so)
[ -n "$staged" ] && [ "$(realpath "$(pcvar "$destdir" --variable=plugin)")" = "$(realpath "$staged")" ] ||
  fail "after a DESTDIR install pkg-config names $(pcvar "$destdir" --variable=plugin), not $staged"
cp -a "$prefix/." "$moved/"
[ "$(realpath "$(pcvar "$moved" --variable=plugin)")" = "$(realpath "$(find "$moved" -name libvorl.so)")" ] ||
  fail "a moved tree's vorl.pc does not name its plug-in"

# A host developer's build: the C host against the installed header only.
case $(file -b "$plugin") in *32-bit*) m=-m32 ;; *) m= ;; esac
cc $m -std=c99 -Wall -Wextra -Wpedantic -Werror $(pcvar "$prefix" --cflags) \
   -DVORL_PLUGIN_PATH="\"$(pcvar "$prefix" --variable=plugin)\"" tests/abi/c_host.c -o "$prefix/c_host" -ldl ||
  fail "the C host does not build against the installed header"
grep -q "^#include \"vorl.h\"" tests/abi/c_host.c || fail "the C host no longer includes vorl.h"
"$prefix/c_host" | grep -q "nozzle check printed 139 bytes" || fail "the C host did not run the installed plug-in"

vorl="$prefix/bin/vorl"
"$vorl" --language de list | grep -q "Düsentest" || fail "the installed catalogue was not used"
"$vorl" --language de list --help | grep -q "^Aufruf: vorl list" || fail "the installed translations were not used"
"$vorl" --help | grep -q -- "--plugin TEXT *The plug-in to load (default: $prefix/" || fail "the default plug-in is not the installed one"

cd "$prefix"
log=$(SOURCE_DATE_EPOCH=1205589909 "$vorl" --language 0 run nozzle-check -a Print -a Finish 2>&1 </dev/null)
grep -q "not found" <<<"$log" && fail "a default resource was not found: $log"
grep -q "Image \"Good\": $prefix/share/vorl/samples/good.bmp" <<<"$log" || fail "the installed sample image was not named: $log"
grep -q "decoded: 139 bytes, 23 commands, 3 remote blocks" <<<"$log" || fail "unexpected nozzle check: $log"

log=$("$vorl" --language 0 run head-alignment -a "Next >" -a "Skip >>" -a Print -a Cancel 2>&1 </dev/null) || true
sheet=$(stat -c %s "$prefix/share/vorl/sheets/black.prn")
grep -q "sheet data: $sheet bytes" "$prefix/vorl-head-alignment.txt" || fail "the installed black sheet data was not streamed: $log"
# The CUPS filter and the maintenance PPD; the filter finds the plug-in and
# the data around it with nothing in its environment, as the scheduler runs it.
filter="$prefix/lib/cups/filter/commandtovorl"
[ -x "$filter" ] || fail "lib/cups/filter/commandtovorl was not installed"
[ -e "$prefix/share/vorl/cups/vorl-maintenance.ppd" ] || fail "share/vorl/cups/vorl-maintenance.ppd was not installed"
bytes=$(printf '#CUPS-COMMAND\nClean all\n' | env -i SOURCE_DATE_EPOCH=1205589909 "$filter" 1 user title 1 '' 2>/dev/null | wc -c)
[ "$bytes" -eq 92 ] || fail "the installed filter sent $bytes bytes for Clean all, not 92"
if log=$(printf '#CUPS-COMMAND\nPrintAlignmentPage 2\n' | env -i "$filter" 1 user title 1 '' 2>&1 >/dev/null); then
  fail "the installed filter printed a sheet from the shipped stand-in data"
fi
grep -q "ERROR: .*$prefix/share/vorl/sheets/black.prn is the shipped stand-in" <<<"$log" ||
  fail "the installed filter did not refuse the stand-in sheet data: $log"
echo "20-vorl-install: program, filter, plug-in and data installed and found under the prefix"
