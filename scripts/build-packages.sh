#!/usr/bin/env bash
# Builds the Debian packages into OUT_DIR (default build/packages): vorl,
# vorl-plugin and vorl-dev for amd64 from the deb preset, vorl-plugin and
# vorl-dev for i386 from the deb-i386 preset. The compiler and linker flags
# are Debian's (dpkg-buildflags: hardening, reproducible paths).
#
#   scripts/build-packages.sh [OUT_DIR]    then: apt-get install ./OUT_DIR/vorl_*_amd64.deb ...
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build/packages}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for preset in deb deb-i386; do
  arch=amd64
  [ "$preset" = deb-i386 ] && arch=i386
  # CMake reads CPPFLAGS nowhere; the preprocessor flags go with the compiler's.
  flags() { DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
  export CFLAGS="$(flags CFLAGS) $(flags CPPFLAGS)"
  export CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)"
  export LDFLAGS="$(flags LDFLAGS)"
  log="$root/build/$preset.log"
  mkdir -p build
  # A fresh configure each time, so that the flags above are the ones used.
  rm -rf "build/$preset"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j6 &&
         (cd "build/$preset" && DEB_HOST_ARCH=$arch cpack -G DEB -B "$out/.cpack-$preset"); } > "$log" 2>&1; then
    cat "$log" >&2
    echo "build-packages: the $preset packages failed (log above)" >&2
    exit 1
  fi
  rm -f "$log"
  mv "$out/.cpack-$preset"/*.deb "$out/"
  rm -rf "$out/.cpack-$preset"
done
ls "$out"/*.deb
