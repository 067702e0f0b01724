#!/usr/bin/env bash
# with_other_volume.sh PROGRAM [ARGS...]
# Runs a Windows test program in the test prefix with drive E: on another
# file system than C: (a small tmpfs mounted for the run, where this process
# may mount one), so that a move from C: to E: crosses volumes.  Where no
# tmpfs can be mounted, E: is an empty folder on C:'s file system and the
# program finds that out for itself (a rename from C: to E: then works).
# A mapping of E: the prefix had before is put back.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/scripts/wine-env.sh"
deziza_wine_exports

devices="$WINEPREFIX/dosdevices"
volume=$(mktemp -d)
mounted=
saved=
if [ -L "$devices/e:" ]; then saved=$(readlink "$devices/e:"); fi
restore() {
  rm -f "$devices/e:"
  if [ -n "$saved" ]; then ln -s "$saved" "$devices/e:"; fi
  if [ -n "$mounted" ]; then umount "$volume" 2>/dev/null || umount -l "$volume" 2>/dev/null || true; fi
  rm -rf "$volume"
}
trap restore EXIT

if [ "$(id -u)" = 0 ]; then
  if ! mount -t tmpfs -o size=64m,mode=0755 deziza-other-volume "$volume"; then
    echo "with_other_volume: cannot mount a tmpfs at $volume" >&2
    exit 1
  fi
  mounted=1
else
  echo "with_other_volume: not root, no tmpfs: E: is on C:'s file system (the moves across volumes are not tried)" >&2
fi
ln -sfn "$volume" "$devices/e:"
deziza_wine "$@"
