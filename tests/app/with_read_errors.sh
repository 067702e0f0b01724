#!/usr/bin/env bash
# with_read_errors.sh EIO_FS PROGRAM [ARGS...]
# Runs a Windows test program in the test prefix with two folders on a file
# system in user space of the tests' own (EIO_FS, built from eio_fs.c),
# which passes everything through to a scratch folder but fails every read
# of a file named r-config.sys or commands from byte 4096 on, as a disk that
# cannot read a sector does:
#   C:\$$$\sys          the suite's configuration folder (r-config.sys);
#   C:\deziza-eio-tmp   a temporary folder for the program's runs (the
#                       scratch folder with its commands).
# Both are links into the mount; C:\$$$ is made when missing and removed
# again.  Run as root (to mount); exits 77 (skipped) otherwise, when EIO_FS
# was not built (no libfuse3 on the build host) and when FUSE cannot mount
# here.  Refuses to run when the prefix has either folder already.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/scripts/wine-env.sh"
deziza_wine_exports

eio_fs=$1
shift
if [ -z "$eio_fs" ] || [ ! -x "$eio_fs" ]; then
  echo "with_read_errors: no eio_fs (libfuse3 was not found when the tests were configured)"
  exit 77
fi
if [ "$(id -u)" != 0 ]; then
  echo "with_read_errors: needs root (to mount a FUSE file system)"
  exit 77
fi
c=$WINEPREFIX/drive_c
suite="$c/\$\$\$"
sys="$suite/sys"
tmp="$c/deziza-eio-tmp"
for path in "$sys" "$tmp"; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "with_read_errors: $path is there already" >&2
    exit 1
  fi
done

backing=$(mktemp -d)
volume=$(mktemp -d)
made_suite=
mounted=
restore() {
  rm -f "$sys" "$tmp"
  if [ -n "$made_suite" ]; then rmdir "$suite" 2>/dev/null || true; fi
  if [ -n "$mounted" ]; then
    fusermount3 -u "$volume" 2>/dev/null || umount "$volume" 2>/dev/null || umount -l "$volume" 2>/dev/null || true
  fi
  rmdir "$volume" 2>/dev/null || true
  rm -rf "$backing"
}
trap restore EXIT

mkdir "$backing/sys" "$backing/tmp"
if ! "$eio_fs" "$backing" "$volume" -s 2>"$backing.err"; then
  echo "with_read_errors: FUSE cannot mount here: $(cat "$backing.err")"
  rm -f "$backing.err"
  exit 77
fi
rm -f "$backing.err"
mounted=1
if [ ! -d "$suite" ]; then
  mkdir "$suite"
  made_suite=1
fi
ln -s "$volume/sys" "$sys"
ln -s "$volume/tmp" "$tmp"
deziza_wine "$@"
