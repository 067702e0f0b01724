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

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" != 0 ]; then
    echo "setup: packages are missing and this is not root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The suite's machines run with ANSI code page 932; Wine derives it from the locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "setup: generating ja_JP.UTF-8"
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

# Template prefix: made once, copied fresh for every test run.
if [ ! -f "$DEZIZA_WINE_TEMPLATE/.deziza-ready" ]; then
  echo "setup: creating Wine template prefix (about a minute)"
  rm -rf "$DEZIZA_WINE_TEMPLATE"
  mkdir -p "$DEZIZA_WINE_HOME"
  (
    deziza_wine_exports
    export WINEPREFIX="$DEZIZA_WINE_TEMPLATE"
    wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /d IPAPGothic /f >/dev/null 2>&1
    wineserver -w
  )
  if [ ! -d "$DEZIZA_WINE_TEMPLATE/drive_c/windows" ]; then
    echo "setup: wineboot did not create a prefix" >&2
    exit 1
  fi
  touch "$DEZIZA_WINE_TEMPLATE/.deziza-ready"
fi
echo "setup: ready"
