#!/usr/bin/env bash
# Prepares a Debian 12 machine (as root) for building and testing Deziza.
# Idempotent: installs only what is missing, makes the locale and the Wine
# template prefix only once.  Does not start any long-lived process.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"

packages=(
  build-essential cmake ninja-build googletest pkg-config
  g++-mingw-w64-x86-64 g++-mingw-w64-i686
  wine wine64 xvfb xauth x11-utils fonts-ipafont-gothic locales
  lhasa jlha-utils 7zip libarchive-tools
  imagemagick clang libclang-rt-14-dev hyperfine time python3 bc libcli11-dev
  osslsigncode openssl
)

# install_missing PACKAGE...: apt-get installs those that are not installed.
install_missing() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" != 0 ]; then
    echo "setup: packages are missing and this is not root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
install_missing "${packages[@]}"

# The suite's machines run with ANSI code page 932; Wine derives it from the locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "setup: generating ja_JP.UTF-8"
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

# The 32-bit stage.  The installer that ships is a 32-bit program; Wine runs
# it with Debian's wine32 (i386), which needs a kernel that runs 32-bit
# programs.  Asked of the kernel first with a 32-bit Linux program of 96
# bytes that exits 42, since Debian's wine launcher takes wine32's loader
# whenever wine32 is installed, and on a kernel that cannot run it every Wine
# program would fail.  With DEZIZA_EMULATE_32=1 a kernel that cannot is given
# qemu's i386 emulator instead (binfmt_misc): correct, but about a minute per
# 32-bit program start.  The outcome goes to build/wine/run32 for dev.sh.
mkdir -p "$DEZIZA_WINE_DIR"
run32_state="$DEZIZA_WINE_DIR/run32"
elf32="$DEZIZA_WINE_DIR/elf32"
python3 - "$elf32" <<'PY'
import struct, sys
# mov eax, 1; mov ebx, 42; int 0x80: exit(42)
code = bytes([0xB8, 1, 0, 0, 0, 0xBB, 42, 0, 0, 0, 0xCD, 0x80])
base, entry = 0x08048000, 0x08048000 + 52 + 32
size = 52 + 32 + len(code)
header = b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)
header += struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, entry, 52, 0, 0, 52, 32, 1, 0, 0, 0)
segment = struct.pack("<8I", 1, 0, base, base, size, size, 5, 0x1000)
open(sys.argv[1], "wb").write(header + segment + code)
PY
chmod +x "$elf32"
runs_32bit() { local rc=0; "$elf32" 2>"$elf32.err" || rc=$?; [ "$rc" = 42 ]; }
# qemu's i386 entry in binfmt_misc comes before the kernel's own loader.
emulator_registered() {
  [ -f /proc/sys/fs/binfmt_misc/qemu-i386 ] && head -n 1 /proc/sys/fs/binfmt_misc/qemu-i386 | grep -qx enabled
}
run32=none
why="this kernel does not run 32-bit programs"
if emulator_registered; then
  runs_32bit && run32=emulated
elif runs_32bit; then
  run32=native
else
  why="this kernel does not run 32-bit programs ($(sed 's/.*: //' "$elf32.err" | head -n 1))"
  if [ "${DEZIZA_EMULATE_32:-}" = 1 ]; then
    install_missing qemu-user-static
    if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
      mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    fi
    if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ]; then
      printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
        > /proc/sys/fs/binfmt_misc/register
    fi
    runs_32bit && run32=emulated
  fi
fi
if [ "$run32" != none ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    [ "$(id -u)" = 0 ] || { echo "setup: the i386 architecture is not enabled and this is not root" >&2; exit 1; }
    echo "setup: enabling the i386 architecture (for wine32)"
    dpkg --add-architecture i386
    apt-get update -qq
  fi
  install_missing wine32:i386
elif dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
  echo "setup: removing wine32: $why, and Wine's launcher would take wine32's loader for every program"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq wine32:i386 >/dev/null
fi

# Template prefix: made once, copied fresh for every test run.  A prefix made
# before wine32 was installed has no working windows/syswow64 and cannot start
# 32-bit programs (wineboot -u does not mend it): remake it.
if [ "$run32" != none ] && [ -f "$DEZIZA_WINE_TEMPLATE/.deziza-ready" ] &&
   [ ! -f "$DEZIZA_WINE_TEMPLATE/drive_c/windows/syswow64/kernel32.dll" ]; then
  echo "setup: the Wine template prefix predates wine32; remaking it"
  rm -f "$DEZIZA_WINE_TEMPLATE/.deziza-ready"
fi
if [ ! -f "$DEZIZA_WINE_TEMPLATE/.deziza-ready" ]; then
  if [ "$run32" = emulated ]; then
    echo "setup: creating Wine template prefix (about five minutes: its 32-bit half runs emulated)"
  else
    echo "setup: creating Wine template prefix (about a minute)"
  fi
  rm -rf "$DEZIZA_WINE_TEMPLATE"
  mkdir -p "$DEZIZA_WINE_HOME"
  (
    deziza_wine_exports
    export WINEPREFIX="$DEZIZA_WINE_TEMPLATE"
    wine64 wineboot -i >/dev/null 2>&1 || true
    wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
    wine64 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /d IPAPGothic /f >/dev/null 2>&1
    wineserver -w
  )
  if [ ! -d "$DEZIZA_WINE_TEMPLATE/drive_c/windows" ]; then
    echo "setup: wineboot did not create a prefix" >&2
    exit 1
  fi
  touch "$DEZIZA_WINE_TEMPLATE/.deziza-ready"
fi
# Does a 32-bit Windows program of ours run in the template prefix?  Asked
# once per template (a minute under emulation).
if [ "$run32" != none ] && [ "$(cat "$run32_state" 2>/dev/null)" = "$run32" ] &&
   [ "$run32_state" -nt "$DEZIZA_WINE_TEMPLATE/.deziza-ready" ]; then
  echo "setup: 32-bit Windows programs run under Wine ($run32)"
elif [ "$run32" = none ]; then
  echo "setup: 32-bit stage skipped: $why; the 32-bit build is built and checked but not run (DEZIZA_EMULATE_32=1 runs it emulated, slowly)"
  echo "none: $why" > "$run32_state"
else
  check="$DEZIZA_WINE_DIR/check32.exe"
  i686-w64-mingw32-gcc -O2 -s -o "$check" "$root/scripts/check32.c"
  said=$(
    deziza_wine_exports
    export WINEPREFIX="$DEZIZA_WINE_TEMPLATE"
    wine "$check" 2>/dev/null | tr -d '\r' || true
    wineserver -w
  )
  if [ "$said" = "deziza: 32-bit Windows programs run" ]; then
    echo "setup: 32-bit Windows programs run under Wine ($run32)"
    echo "$run32" > "$run32_state"
  else
    echo "setup: 32-bit stage skipped: wine32 is installed, but a 32-bit program of ours printed nothing under Wine"
    echo "none: a 32-bit program of ours printed nothing under Wine" > "$run32_state"
  fi
fi
# The unprivileged Unix user that runs the Windows tests of refused writes
# (Wine as root may write anywhere), with its own copy of the template prefix.
bash "$root/scripts/plain-user.sh"
echo "setup: ready"
