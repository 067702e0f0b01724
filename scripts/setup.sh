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
  osslsigncode openssl fuse3 libfuse3-dev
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
# program would fail.  A kernel that cannot is given qemu's i386 user
# emulator through binfmt_misc: qemu-user 10 from bookworm-backports (that
# package only; bookworm's qemu 7.2 searches guest memory page by page and
# takes about a minute per 32-bit Wine start, 10 about a second).  When
# neither works the outcome says why and `scripts/dev.sh test` fails.
# DEZIZA_EMULATE_32=1 takes the emulator even where the kernel runs them (to
# try the emulated path on such a machine).  The outcome goes to
# build/wine/run32 for dev.sh.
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
binfmt=/proc/sys/fs/binfmt_misc
# qemu-user 10 names its static emulators without "-static"; bookworm's
# qemu-user-static 7.2 with it.
pick_qemu() {
  qemu=/usr/bin/qemu-i386
  [ -x "$qemu" ] || qemu=/usr/bin/qemu-i386-static
}
pick_qemu
# The emulator's major version, or 0 when there is none.
qemu_major() {
  [ -x "$qemu" ] || { echo 0; return; }
  "$qemu" --version 2>/dev/null | sed -n '1s/.*version \([0-9]*\).*/\1/p' | grep . || echo 0
}
# install_emulator: qemu-user from bookworm-backports (only that package is
# taken from there; backports keeps its default low priority otherwise).
# Prints why on failure.
install_emulator() {
  [ "$(qemu_major)" -ge 8 ] && return 0
  [ "$(id -u)" = 0 ] || { echo "qemu-user 8 or later is missing and this is not root"; return 1; }
  local sources=/etc/apt/sources.list.d/deziza-bookworm-backports.sources
  if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "setup: adding bookworm-backports to apt's sources (for qemu-user 10 only)" >&2
    printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
      'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' > "$sources"
  fi
  echo "setup: installing qemu-user from bookworm-backports (the i386 emulator for the 32-bit build)" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null 2>&1 || true
  if ! apt-get install -y -qq --no-install-recommends qemu-user/bookworm-backports >/dev/null 2>"$DEZIZA_WINE_DIR/qemu-install.err"; then
    echo "qemu-user could not be installed from bookworm-backports ($(tail -n 1 "$DEZIZA_WINE_DIR/qemu-install.err"))"
    return 1
  fi
  pick_qemu
  [ "$(qemu_major)" -ge 8 ] || { echo "the installed $qemu is version $(qemu_major), not 8 or later"; return 1; }
}
# register_emulator: qemu's i386 entry in binfmt_misc, with the F flag (the
# kernel opens the emulator when it is registered).  An older entry is
# replaced: it would keep the emulator it opened.  Prints why on failure.
register_emulator() {
  pick_qemu
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
      { echo "binfmt_misc is not mounted and cannot be mounted here"; return 1; }
  fi
  if [ -e "$binfmt/qemu-i386" ]; then
    echo -1 > "$binfmt/qemu-i386" 2>/dev/null || { echo "the binfmt_misc entry qemu-i386 cannot be replaced"; return 1; }
  fi
  printf '%s' ":qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:$qemu:F" \
    > "$binfmt/register" 2>/dev/null || { echo "binfmt_misc refused the qemu-i386 entry"; return 1; }
}
run32=none
why="this kernel does not run 32-bit programs"
# An i386 entry of qemu 8 or later already registered (by an earlier run) is
# taken as it stands: it comes before the kernel's own loader, and replacing
# it would fail the 32-bit programs that other checkouts start meanwhile.
if [ -f "$binfmt/qemu-i386" ] && head -n 1 "$binfmt/qemu-i386" | grep -qx enabled &&
   grep -qx "interpreter $qemu" "$binfmt/qemu-i386" && [ "$(qemu_major)" -ge 8 ] && runs_32bit; then
  run32=emulated
elif [ "${DEZIZA_EMULATE_32:-}" != 1 ] && [ ! -f "$binfmt/qemu-i386" ] && runs_32bit; then
  run32=native
else
  if [ "${DEZIZA_EMULATE_32:-}" = 1 ]; then
    why="DEZIZA_EMULATE_32=1 asks for qemu's emulator"
  else
    why="this kernel does not run 32-bit programs ($(sed 's/.*: //' "$elf32.err" | head -n 1))"
  fi
  if [ "$(id -u)" != 0 ]; then
    why="$why, and qemu's emulator can be registered only as root"
  elif failed=$(install_emulator) && pick_qemu && failed=$(register_emulator); then
    if runs_32bit; then
      run32=emulated
    else
      why="$why, and the registered qemu-i386 emulator did not run a 32-bit program either"
    fi
  else
    why="$why, and qemu's emulator is not available: $failed"
  fi
fi
[ "$run32" = emulated ] && echo "setup: 32-bit programs run under $($qemu --version | head -n 1)"
if [ "$run32" != none ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    [ "$(id -u)" = 0 ] || { echo "setup: the i386 architecture is not enabled and this is not root" >&2; exit 1; }
    echo "setup: enabling the i386 architecture (for wine32)"
    dpkg --add-architecture i386
    apt-get update -qq
  fi
  install_missing wine32:i386
elif [ "${DEZIZA_EMULATE_32:-}" != 1 ] && dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed'; then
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
    echo "setup: creating Wine template prefix (about a minute: its 32-bit half runs emulated)"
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
# once per template.
if [ "$run32" != none ] && [ "$(cat "$run32_state" 2>/dev/null)" = "$run32" ] &&
   [ "$run32_state" -nt "$DEZIZA_WINE_TEMPLATE/.deziza-ready" ]; then
  echo "setup: 32-bit Windows programs run under Wine ($run32)"
elif [ "$run32" = none ]; then
  echo "setup: 32-bit stage not ready: $why; scripts/dev.sh test will fail"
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
    echo "setup: 32-bit stage not ready: wine32 is installed, but a 32-bit program of ours printed nothing under Wine"
    echo "none: a 32-bit program of ours printed nothing under Wine" > "$run32_state"
  fi
fi
# The unprivileged Unix user that runs the Windows tests of refused writes
# (Wine as root may write anywhere), with its own copy of the template prefix.
bash "$root/scripts/plain-user.sh"
echo "setup: ready"
