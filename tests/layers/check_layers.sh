#!/usr/bin/env bash
# check_layers.sh ROOT: the include rules of the hosts. The plug-in's layers
# (src/CMakeLists.txt) and the toolkit's (hostlib/CMakeLists.txt) are held
# by the build: each folder compiles against an include root holding only
# the folders below it.
# - No host includes another host: what two hosts need is the toolkit's.
#   The one exception is the program vorl-serve, which is vorl's main with
#   the web wizard's library in place of its launcher: vorl includes that
#   library's entry point (serve_command.h) and the address it listens on
#   (listen_address.h), nothing else of apps/serve.
# - Whether a path is a printer is decided by the output kinds
#   (hostlib/outputs/): no host looks at a file's type itself.
# Prints each broken rule with the file and line; exit 1 when any is.
set -uo pipefail
cd "$1" || exit 2
status=0
broken() { echo "layers: $*"; status=1; }

for host in apps/*/; do
  host=${host%/}
  while IFS=: read -r file line include; do
    broken "$file:$line: $include is another host's"
  done < <(grep -rn --include='*.cpp' --include='*.h' -E '#include "apps/' "$host" |
             grep -v "#include \"$host/" |
             grep -v -E '^apps/vorl/[^:]+:[0-9]+:#include "apps/serve/(serve_command|listen_address)\.h"' || true)
done

while IFS=: read -r file line text; do
  broken "$file:$line: a file's type is looked at outside the output kinds: $text"
done < <(grep -rn --include='*.cpp' --include='*.h' -E 'S_ISCHR|S_ISFIFO' apps |
           grep -v -E 'STD(IN|ERR)_FILENO' || true)  # the program's own standard streams are no output

[ "$status" -eq 0 ] && echo "layers: every include and output rule holds"
exit "$status"
