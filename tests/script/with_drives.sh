#!/usr/bin/env bash
# with_drives.sh PROGRAM [ARGS...]
# Runs a Windows test program in the test prefix with drives D: and E: mapped
# to two empty host folders (links in the prefix's dosdevices, which Wine
# reads at once), and takes the mapping away again afterwards.  A mapping
# the prefix had before is put back.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/scripts/wine-env.sh"
deziza_wine_exports

devices="$WINEPREFIX/dosdevices"
drives=$(mktemp -d)
saved=()
restore() {
  for d in d e; do rm -f "$devices/$d:"; done
  for entry in "${saved[@]}"; do ln -s "${entry#*=}" "$devices/${entry%%=*}:"; done
  rm -rf "$drives"
}
trap restore EXIT

for d in d e; do
  if [ -L "$devices/$d:" ]; then saved+=("$d=$(readlink "$devices/$d:")"); fi
  mkdir "$drives/$d"
  ln -sfn "$drives/$d" "$devices/$d:"
done
deziza_wine "$@"
