#!/usr/bin/env bash
# session.sh COMMAND [ARGS...]
# Runs COMMAND with a fresh Wine prefix (copied from the template), a display
# (Xvfb when none is set) and a persistent wineserver; stops again only what
# it started.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"

started_xvfb=
started_server=
cleanup() {
  local rc=$?
  if [ -n "$started_server" ]; then
    ( deziza_wine_exports; wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true )
  fi
  if [ -n "$started_xvfb" ]; then
    kill "$started_xvfb" 2>/dev/null || true
    wait "$started_xvfb" 2>/dev/null || true
    rm -f "$DEZIZA_DISPLAY_FILE"
  fi
  exit $rc
}
trap cleanup EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
  # A free display number: one whose Xvfb starts and keeps running (another
  # server may hold a number without a socket file this process can see).
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    started_xvfb=$!
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$started_xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$started_xvfb" 2>/dev/null; then
      export DISPLAY=":$n"
      break
    fi
    wait "$started_xvfb" 2>/dev/null || true
    started_xvfb=
  done
  if [ -z "${DISPLAY:-}" ]; then
    echo "session: cannot start Xvfb" >&2
    exit 1
  fi
fi
mkdir -p "$DEZIZA_WINE_DIR"
echo "$DISPLAY" > "$DEZIZA_DISPLAY_FILE"

# A fresh prefix for this run.
( deziza_wine_exports; wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true )
rm -rf "$DEZIZA_WINE_PREFIX"
cp -a "$DEZIZA_WINE_TEMPLATE" "$DEZIZA_WINE_PREFIX"
( deziza_wine_exports; wineserver -p )
started_server=1
# The first Wine process of the server session runs with DISPLAY set.
( deziza_wine_exports; wine64 cmd /c exit >/dev/null 2>&1 || true )

"$@"
