#!/usr/bin/env bash
# as_plain_user.sh PROGRAM [ARGS...]
# Runs a Windows test program under Wine as the unprivileged user that
# scripts/plain-user.sh made, in a fresh copy of that user's prefix, so that
# Unix permissions make Wine refuse what Windows refuses a plain user.  Run
# as root.  Before the program starts, the files and folders of root that
# the program's cases need are made in the prefix's drive C: (below); the
# program checks that it may not write them.  Exits 77 (skipped) when the
# user or its prefix is missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/scripts/wine-env.sh"

if [ "$(id -u)" != 0 ]; then
  echo "as_plain_user: needs root (to run as another user)"
  exit 77
fi
if ! id -u "$DEZIZA_PLAIN_USER" >/dev/null 2>&1 || [ ! -f "$DEZIZA_PLAIN_TEMPLATE/.deziza-ready" ]; then
  echo "as_plain_user: no user $DEZIZA_PLAIN_USER or no prefix of it: run scripts/plain-user.sh (scripts/setup.sh does)"
  exit 77
fi
prefix=$DEZIZA_PLAIN_PREFIX
stop_server() { deziza_as_plain_user "$prefix" wineserver -k >/dev/null 2>&1 || true; }
stop_server
rm -rf "$prefix"
cp -a "$DEZIZA_PLAIN_TEMPLATE" "$prefix"
trap 'stop_server; deziza_as_plain_user "$prefix" wineserver -w >/dev/null 2>&1 || true; rm -rf "$prefix"' EXIT

# Root's files and folders, in C:\plain and C:\$$$\sys.
c=$prefix/drive_c
make_dir() { install -d -o root -g root -m "$1" "$c/$2"; }
make_file() { printf '%s' "$3" > "$c/$2"; chown root:root "$c/$2"; chmod "$1" "$c/$2"; }
make_dir 0755 plain
# A folder no one else may write in, with a file in it.
make_dir 0755 plain/locked
make_file 0644 plain/locked/a.txt "old"
# Files of root in a folder everyone may write in: the test moves them where it needs them.
make_dir 0777 plain/stock
make_file 0644 plain/stock/Voriv32Update.log ""
# Temporary folders (everyone may write in them) whose scratch folder
#   tmp-scratch: no one else may write in;
#   tmp-commands: holds a "commands" that others may write but not read;
#   tmp-grant: holds voriv32\a.txt, a file of root that others may write.
make_dir 0777 plain/tmp-scratch
make_dir 0755 plain/tmp-scratch/Duverev
make_dir 0777 plain/tmp-commands
make_dir 0777 plain/tmp-commands/Duverev
make_file 0222 plain/tmp-commands/Duverev/commands ""
make_dir 0777 plain/tmp-grant
make_dir 0777 plain/tmp-grant/Duverev
make_dir 0777 plain/tmp-grant/Duverev/voriv32
make_file 0666 plain/tmp-grant/Duverev/voriv32/a.txt ""
# The suite configuration file, readable by root only.
make_dir 0755 '$$$'
make_dir 0755 '$$$/sys'
make_file 0600 '$$$/sys/r-config.sys' 'master drive         =D:\data'

# The program with the loader of its kind (scripts/wine-run, with the user's prefix).
deziza_as_plain_user "$prefix" bash -c '. "$0"; if [ -x /usr/lib/wine/wine64 ] && deziza_is_pe32_plus "$1"; then
    WINELOADER=/usr/lib/wine/wine64 exec /usr/lib/wine/wine64 "$@"; fi; exec wine "$@"' "$root/scripts/wine-env.sh" "$@"
