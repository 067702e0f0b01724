#!/usr/bin/env bash
# with_full_volume.sh PROGRAM [ARGS...]
# Runs a Windows test program in the test prefix with the suite's log
# folders on a small file system of their own (a tmpfs mounted for the run),
# which the program fills before its runs, so that writing there fails as on
# a full disk:
#   C:\Program Files\$$$  the legacy program root; its Voriv32UpdateRuns is a
#                         link to C:\deziza-full-records, on C:'s own file
#                         system, where there is room;
#   c:\boardscr           the other place of the log, with nothing elsewhere.
# Run as root (to mount); exits 77 (skipped) otherwise.  Refuses to run when
# the prefix has either folder already; puts C:\Voriv32 aside for the run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/scripts/wine-env.sh"
deziza_wine_exports

if [ "$(id -u)" != 0 ]; then
  echo "with_full_volume: needs root (to mount a tmpfs)"
  exit 77
fi
c=$WINEPREFIX/drive_c
legacy_root="$c/Program Files/\$\$\$"
board="$c/boardscr"
records="$c/deziza-full-records"
for path in "$legacy_root" "$board" "$records"; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "with_full_volume: $path is there already" >&2
    exit 1
  fi
done

# The modern program root, which earlier tests of the session may have made,
# would take the log on the modern platform: put aside for the run.
aside=()
for path in "$c"/*; do
  name=$(basename "$path")
  if [ "${name,,}" = voriv32 ] && [ -d "$path" ]; then
    mv "$path" "$path.deziza-aside"
    aside+=("$path")
  fi
done

volume=$(mktemp -d)
mounted=
restore() {
  rm -f "$legacy_root" "$board"
  rm -rf "$records"
  for path in "${aside[@]}"; do mv "$path.deziza-aside" "$path"; done
  if [ -n "$mounted" ]; then umount "$volume" 2>/dev/null || umount -l "$volume" 2>/dev/null || true; fi
  rm -rf "$volume"
}
trap restore EXIT

if ! mount -t tmpfs -o size=1m,mode=0755 deziza-full-volume "$volume"; then
  echo "with_full_volume: cannot mount a tmpfs at $volume" >&2
  exit 1
fi
mounted=1
mkdir "$volume/legacy-root" "$volume/board" "$records"
ln -s "$records" "$volume/legacy-root/Voriv32UpdateRuns"
ln -s "$volume/legacy-root" "$legacy_root"
ln -s "$volume/board" "$board"
deziza_wine "$@"
