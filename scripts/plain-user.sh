#!/usr/bin/env bash
# Makes the unprivileged Unix user that runs the Windows tests of refused
# writes (tests/app/as_plain_user.sh) and its Wine template prefix: a copy of
# the project's template prefix, owned by that user.  Run as root after the
# project's template exists (scripts/setup.sh runs it); idempotent: the
# user's template is made again only when the project's template is newer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"

if [ "$(id -u)" != 0 ]; then
  echo "plain-user: must run as root (it makes a user)" >&2
  exit 1
fi
if [ ! -f "$DEZIZA_WINE_TEMPLATE/.deziza-ready" ]; then
  echo "plain-user: no Wine template prefix yet (scripts/setup.sh makes it)" >&2
  exit 1
fi
user=$DEZIZA_PLAIN_USER
if ! id -u "$user" >/dev/null 2>&1; then
  echo "setup: creating the unprivileged user $user (Windows tests of refused writes)"
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi
template=$DEZIZA_PLAIN_TEMPLATE
if [ -f "$template/.deziza-ready" ] && [ "$template/.deziza-ready" -nt "$DEZIZA_WINE_TEMPLATE/.deziza-ready" ]; then
  exit 0
fi
echo "setup: making the Wine template prefix of $user"
rm -rf "$template"
mkdir -p "$DEZIZA_PLAIN_DIR" "$DEZIZA_PLAIN_HOME"
cp -a "$DEZIZA_WINE_TEMPLATE" "$template"
# The template's file naming its user's wineserver folder (root's): the new
# user's Wine makes its own.
rm -f "$template/wineserver" "$template/.deziza-ready"
chown -R "$user:" "$template" "$DEZIZA_PLAIN_HOME"
if ! runuser -u "$user" -- test -w "$template"; then
  echo "plain-user: $user cannot reach $template (a folder above it is closed to other users)" >&2
  exit 1
fi
# The first start as that user makes its profile folder; later copies start at once.
deziza_as_plain_user "$template" bash -c '. "$0"; wine64 wineboot >/dev/null 2>&1 || true; wineserver -w' \
  "$root/scripts/wine-env.sh"
rm -f "$template/wineserver"
runuser -u "$user" -- touch "$template/.deziza-ready"
