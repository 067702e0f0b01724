# Sourced by the project's scripts: where the Wine state of this checkout lives.
# Everything is kept under build/wine so that a checkout never touches the
# user's own ~/.wine.
_deziza_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DEZIZA_ROOT="$_deziza_root"
export DEZIZA_WINE_DIR="$_deziza_root/build/wine"
export DEZIZA_WINE_HOME="$DEZIZA_WINE_DIR/home"
export DEZIZA_WINE_TEMPLATE="$DEZIZA_WINE_DIR/template"
export DEZIZA_WINE_PREFIX="$DEZIZA_WINE_DIR/prefix"
export DEZIZA_DISPLAY_FILE="$DEZIZA_WINE_DIR/display"
unset _deziza_root

# Sets DISPLAY (from the environment, or from the display the session
# started) and the Wine variables for running one program.
deziza_wine_exports() {
  if [ -z "${DISPLAY:-}" ] && [ -f "$DEZIZA_DISPLAY_FILE" ]; then
    DISPLAY=$(cat "$DEZIZA_DISPLAY_FILE")
  fi
  export DISPLAY
  export HOME="$DEZIZA_WINE_HOME"
  export WINEPREFIX="$DEZIZA_WINE_PREFIX"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export LC_ALL=ja_JP.UTF-8
  export LANG=ja_JP.UTF-8
}

# Debian's `wine` launcher takes wine32's loader whenever wine32 is
# installed, even for a 64-bit program, which the 32-bit loader then hands
# on: under emulation that costs a minute per start.  These run 64-bit
# programs with the 64-bit loader directly.
#
# wine64 CMD...: one of Wine's own 64-bit programs (reg, cmd, winepath).
wine64() {
  WINELOADER=/usr/lib/wine/wine64 /usr/lib/wine/wine64 "$@"
}

# deziza_is_pe32_plus FILE: whether FILE is a 64-bit Windows program.
deziza_is_pe32_plus() {
  local pe
  pe=$(od -An -t u4 -j 60 -N 4 "$1" 2>/dev/null | tr -d ' ') || return 1
  [ -n "$pe" ] && [ "$(od -An -t x2 -j $((pe + 24)) -N 2 "$1" 2>/dev/null | tr -d ' ')" = 020b ]
}

# deziza_wine PROGRAM [ARGS...]: runs a program of ours with the loader of
# its own kind.
deziza_wine() {
  if [ -x /usr/lib/wine/wine64 ] && deziza_is_pe32_plus "$1"; then
    wine64 "$@"
  else
    wine "$@"
  fi
}

# The unprivileged Unix user of the Windows tests that need refused writes
# (Wine as root may write anywhere), and its own Wine prefixes: a template
# made by scripts/plain-user.sh, copied fresh for each test run.
export DEZIZA_PLAIN_USER="${DEZIZA_PLAIN_USER:-deziza-plain}"
export DEZIZA_PLAIN_DIR="$DEZIZA_WINE_DIR/plain"
export DEZIZA_PLAIN_TEMPLATE="$DEZIZA_PLAIN_DIR/template"
export DEZIZA_PLAIN_PREFIX="$DEZIZA_PLAIN_DIR/prefix"
export DEZIZA_PLAIN_HOME="$DEZIZA_PLAIN_DIR/home"

# deziza_as_plain_user PREFIX COMMAND [ARGS...]: runs COMMAND as the
# unprivileged user with the Wine variables of deziza_wine_exports and that
# user's prefix PREFIX (run as root).
deziza_as_plain_user() {
  local prefix=$1
  shift
  (
    deziza_wine_exports
    runuser -u "$DEZIZA_PLAIN_USER" -- env -i PATH="$PATH" DISPLAY="${DISPLAY:-}" HOME="$DEZIZA_PLAIN_HOME" \
      WINEPREFIX="$prefix" WINEDEBUG="$WINEDEBUG" WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
      LC_ALL="$LC_ALL" LANG="$LANG" "$@"
  )
}
