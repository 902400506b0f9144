#!/usr/bin/env bash
# check_layers.sh ROOT: the include rules the tree's layout promises.
# - The plug-in's folders are its layers, bottom up: core, printer,
#   commands, exports; an include never runs from a lower layer to a higher.
# - The toolkit (hostlib/) includes no host, test or plug-in internal.
# - The CUPS filter and the web wizard include nothing of the vorl program.
# - Whether a path is a printer is decided in one place, the output model
#   (hostlib/outputs/output_target.cpp): no host looks at a file's type itself.
# Prints each broken rule with the file and line; exit 1 when any is.
set -uo pipefail
cd "$1" || exit 2
status=0
broken() { echo "layers: $*"; status=1; }

rank() {
  case $1 in
    core) echo 1 ;; printer) echo 2 ;; commands) echo 3 ;; exports) echo 4 ;; *) echo 0 ;;
  esac
}
while IFS= read -r file; do
  layer=$(rank "$(basename "$(dirname "$file")")")
  while IFS=: read -r line include; do
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$include")
    [ "$(rank "$target")" -gt "$layer" ] && broken "$file:$line: $include runs up from a lower layer"
  done < <(grep -n '#include "[a-z]*/' "$file" || true)
done < <(find src -name '*.cpp' -o -name '*.h' | sort)

while IFS=: read -r file line include; do
  broken "$file:$line: the toolkit includes $include"
done < <(grep -rn --include='*.cpp' --include='*.h' -E '#include "(apps|tests|bench|fuzz|src|core|printer|commands|exports)/' hostlib \
           --exclude-dir=tests || true)

while IFS=: read -r file line include; do
  broken "$file:$line: $include is the vorl program's"
done < <(grep -rn --include='*.cpp' --include='*.h' '#include "apps/vorl/' apps/serve apps/commandtovorl || true)

while IFS=: read -r file line text; do
  broken "$file:$line: a file's type is looked at outside the output model: $text"
done < <(grep -rn --include='*.cpp' --include='*.h' -E 'S_ISCHR|S_ISFIFO' apps |
           grep -v -E 'STD(IN|ERR)_FILENO' || true)  # the program's own standard streams are no output

[ "$status" -eq 0 ] && echo "layers: every include and output rule holds"
exit "$status"
