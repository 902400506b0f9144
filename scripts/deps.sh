#!/usr/bin/env bash
# Installs the Debian 12 packages a job needs: "main" (build and run the host
# program) or "test" (every build and check). As root it runs apt-get; as
# anyone else it prints the apt-get line to run and stops.
set -euo pipefail

job=${1:-test}
packages=(g++ cmake ninja-build pkg-config binutils libcli11-dev libcups2-dev libmicrohttpd-dev
          libedit-dev libncurses-dev gettext libavahi-client-dev libsnmp-dev)
if [ "$job" = test ]; then
  packages+=(g++-multilib googletest libbenchmark-dev clang-14 libclang-rt-14-dev ccache
             valgrind libc6-dbg:i386 graphviz strace
             dpkg-dev file lintian desktop-file-utils mandoc groff-base man-db bash-completion locales
             cups-daemon cups-client python3-cups procps
             avahi-daemon avahi-utils dbus snmpd cups-ipp-utils
             chromium chromium-driver python3-selenium fonts-ipafont-gothic)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

needs_i386=no
for package in "${missing[@]}"; do
  case "$package" in *:i386) needs_i386=yes ;; esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root, then run this command again:" >&2
  [ "$needs_i386" = yes ] && echo "  dpkg --add-architecture i386 &&" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
if [ "$needs_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
