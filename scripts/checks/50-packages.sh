#!/usr/bin/env bash
# Builds the Debian packages, has lintian check them (no error, no warning
# that is not overridden with its reason in packaging/lintian/), unpacks
# them into a scratch root with dpkg-deb -x (nothing is installed on the
# machine) and runs the unpacked vorl through the main job from there. The
# i386 plug-in from its package gives the same captures, driven by the i386
# build's vorl when the test run has built one.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$(date +%s)

fail() { echo "50-packages: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

scripts/build-packages.sh "$scratch/debs" > "$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; fail "building the packages failed"; }
for deb in vorl_ vorl-plugin_*_amd64 vorl-plugin_*_i386 vorl-dev_*_amd64 vorl-dev_*_i386; do
  compgen -G "$scratch/debs/$deb*.deb" > /dev/null || fail "no package $deb"
done

# lintian as an unprivileged user when there is one (it warns about root).
lint=(lintian --fail-on error,warning --info --display-level ">=warning" "$scratch"/debs/*.deb)
if ! "${lint[@]}" > "$scratch/lintian.log" 2>&1; then
  cat "$scratch/lintian.log"
  fail "lintian reports errors or warnings"
fi

root="$scratch/root"
for deb in "$scratch"/debs/*.deb; do dpkg-deb -x "$deb" "$root"; done
field() { dpkg-deb -f "$scratch"/debs/$1 "$2"; }
[ "$(field 'vorl-plugin_*_i386.deb' Multi-Arch)" = same ] || fail "vorl-plugin is not Multi-Arch: same"
grep -q "cups-daemon" <<<"$(field 'vorl_*.deb' Suggests)" || fail "vorl does not suggest cups-daemon"
grep -q "libc6" <<<"$(field 'vorl-plugin_*_i386.deb' Depends)" || fail "the i386 plug-in's dependencies were not computed"

# The plug-in is off the linker's path, in its own directory, and the
# packaged build exports the fourteen symbols and needs nothing but libc.
for triplet in x86_64-linux-gnu i386-linux-gnu; do
  plugin="$root/usr/lib/$triplet/vorl/libvorl.so"
  [ -f "$plugin" ] || fail "$plugin is missing"
  [ "$(nm -D --defined-only "$plugin" | wc -l)" -eq 14 ] || fail "$plugin does not export exactly 14 symbols"
  needed=$(readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || fail "$plugin needs $needed"
done
[ -z "$(find "$root/usr/lib" -maxdepth 2 -name 'libvorl.so*')" ] || fail "the plug-in is on the linker's path"

# vorl.pc of the /usr packages names plain paths: pkg-config drops the
# header's system directory and names the plug-in where it is installed.
# With the unpacked root as pkg-config's sysroot, the same file builds the
# example host of vorl-dev against the unpacked header, and the example
# loads the unpacked plug-in.
for triplet in x86_64-linux-gnu i386-linux-gnu; do
  pkgconf() { PKG_CONFIG_LIBDIR="$root/usr/lib/$triplet/pkgconfig" pkg-config "$@" vorl; }
  cflags=$(pkgconf --cflags)
  [ -z "${cflags// /}" ] || fail "the $triplet vorl.pc gives --cflags $cflags"
  pc=$(pkgconf --variable=plugin)
  [ "$pc" = "/usr/lib/$triplet/vorl/libvorl.so" ] || fail "the $triplet vorl.pc names $pc"
  export PKG_CONFIG_SYSROOT_DIR="$root"
  case $triplet in i386-*) m=-m32 ;; *) m= ;; esac
  example="$scratch/example-$triplet"
  cc $m -Wall -Wextra -Werror "$root/usr/share/doc/vorl-dev/examples/example.c" $(pkgconf --cflags --libs) -o "$example" ||
    fail "the example host does not build from the $triplet vorl-dev"
  out=$("$example" "$(pkgconf --variable=plugin)") || fail "the $triplet example host failed: $out"
  grep -q "^plug-in $root/usr/lib/$triplet/vorl/libvorl.so, interface 2\.0$" <<<"$out" &&
    grep -q "^command 3: Print Head Alignment;" <<<"$out" || fail "unexpected output of the $triplet example host: $out"
  unset PKG_CONFIG_SYSROOT_DIR
done

# The README and every guide of the tree in vorl's documentation, with each
# image they show beside them.
doc="$root/usr/share/doc/vorl"
for guide in README.md docs/*.md; do
  [ -f "$doc/$guide" ] || fail "$guide is not in /usr/share/doc/vorl"
  for image in $(sed -n 's/.*!\[[^]]*\](\([^)]*\)).*/\1/p' "$doc/$guide"); do
    [ -f "$(dirname "$doc/$guide")/$image" ] || fail "$guide shows $image, which is not in the package"
  done
done

# The main job's wizard steps, run by the unpacked vorl: plug-in and data
# found beside it.
steps=scripts/run-main-job.sh
log=$(SOURCE_DATE_EPOCH=1205589909 LC_ALL=C.UTF-8 bash "$steps" "$root/usr" 2>&1) || { echo "$log"; fail "the main job failed"; }
grep -q "^######## vorl run head-alignment" <<<"$log" || { echo "$log"; fail "the main job did not run the alignment"; }
grep -q "not found" <<<"$log" && { echo "$log"; fail "a resource was not found in the unpacked tree"; }
grep -q "^nozzle-check: 139 bytes, 23 commands" <<<"$log" || { echo "$log"; fail "unexpected nozzle check"; }
"$root/usr/bin/vorl" --version | grep -q "^plug-in [0-9.]* ($root/usr/lib/x86_64-linux-gnu/vorl/libvorl.so)" ||
  fail "the unpacked vorl does not load the unpacked plug-in"
# What only some commands need is found in the unpacked tree, and only they
# load it: the web wizard's program, the CUPS module (no scheduler here).
vorl="$root/usr/bin/vorl"
[ -x "$root/usr/libexec/vorl/vorl-serve" ] || fail "vorl-serve is not in /usr/libexec/vorl"
for module in vorl-cups.so vorl-line-editor.so vorl-terminfo.so; do
  [ -f "$root/usr/lib/x86_64-linux-gnu/vorl/$module" ] || fail "$module is not beside the plug-in"
done
out=$("$vorl" serve --listen nowhere 2>&1) && fail "vorl serve --listen nowhere succeeded"
grep -q "cannot run the web wizard" <<<"$out" && fail "the unpacked vorl does not find vorl-serve: $out"
out=$(CUPS_SERVER=127.0.0.1:1 "$vorl" list-queues 2>&1) && fail "list-queues found a scheduler at 127.0.0.1:1"
grep -q "no CUPS scheduler answers" <<<"$out" || fail "the unpacked vorl does not load vorl-cups.so: $out"
mapped=$(LD_DEBUG=files "$vorl" --version 2>&1 >/dev/null | sed -n 's/.*\tfile=\([^ ]*\) .*/\1/p' | sort -u)
grep -Eq "libcups|libmicrohttpd|libedit|libtinfo" <<<"$mapped" && fail "vorl --version maps $mapped"
# The packaged programs carry their C++ runtime (cmake/host_program.cmake).
[ "$(wc -l <<<"$mapped")" -le 3 ] || fail "vorl --version maps more than libc, libm and the plug-in: $mapped"
# The program's own words, from the unpacked translations.
LC_ALL=C.UTF-8 "$root/usr/bin/vorl" --language ja list --help | grep -q "^使い方: vorl list" ||
  fail "the unpacked vorl does not speak the unpacked Japanese translation"
# man finds the pages, and bash-completion loads the completion on demand
# from where it looks (XDG_DATA_DIRS, /usr/share for an install under /usr).
for page in vorl commandtovorl; do
  MANPATH="$root/usr/share/man" MANWIDTH=80 man -P cat "$page" 2>&1 | grep -q "^NAME" || fail "man $page does not show the page"
done
completions=$(pkg-config --variable=completionsdir bash-completion)
[ -f "$root$completions/vorl" ] || fail "the completion is not in bash-completion's $completions"
XDG_DATA_DIRS="$root/usr/share" bash -c 'source /usr/share/bash-completion/bash_completion && __load_completion vorl &&
  complete -p vorl' | grep -q -- "-F _vorl vorl" || fail "bash-completion does not load the completion"

# The menu entry opens the web wizard of the package, with the project's icon.
entry="$root/usr/share/applications/vorl.desktop"
desktop-file-validate "$entry" || fail "vorl.desktop does not validate"
grep -qx "Exec=vorl serve --open" "$entry" || fail "vorl.desktop does not open the web wizard"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/vorl.svg" ] || fail "the icon is not in the hicolor theme"

# The same jobs through the i386 plug-in of the package.
if [ -x build/i386/bin/vorl ]; then
  i386="$scratch/i386"
  mkdir -p "$i386"
  for slug in nozzle-check head-cleaning head-alignment; do
    case $slug in
      head-alignment) answers=(--defaults) ;;
      *) answers=(-a 2 -a 2) ;;
    esac
    SOURCE_DATE_EPOCH=1205589909 build/i386/bin/vorl --plugin "$root/usr/lib/i386-linux-gnu/vorl/libvorl.so" \
      --catalogue "$root/usr/share/vorl/vorl.cat" --sheet-black "$root/usr/share/vorl/sheets/black.prn" \
      --sheet-color "$root/usr/share/vorl/sheets/color.prn" run "$slug" "${answers[@]}" \
      --capture "$i386/$slug.prn" > /dev/null 2>&1 < /dev/null || fail "the i386 plug-in did not run $slug"
    cmp -s "$i386/$slug.prn" "$root/usr/main-job/$slug.prn" || fail "the i386 plug-in sent other bytes for $slug"
  done
fi

echo "50-packages: 5 packages lintian-clean, unpacked and run through the main job in $(( $(date +%s) - started )) s"
