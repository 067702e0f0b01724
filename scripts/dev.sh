#!/usr/bin/env bash
# dev.sh demo   build the installer and a sample package, install it under Wine
# dev.sh test   build every preset and run every test (the native tests also
#               under AddressSanitizer and UndefinedBehaviorSanitizer)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

what=${1:-}
case "$what" in
  demo|test) ;;
  *) echo "usage: scripts/dev.sh demo|test" >&2; exit 2 ;;
esac

bash scripts/setup.sh
jobs=$(nproc)

build_native() {
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$jobs"
}
build_windows() {
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
}

if [ "$what" = test ]; then
  build_native
  ctest --preset native -j "$jobs"
  cmake --preset native-asan >/dev/null
  cmake --build --preset native-asan -j "$jobs"
  ctest --preset native-asan -j "$jobs"
  build_windows
  cmake --preset windows-x86 >/dev/null
  cmake --build --preset windows-x86 -j "$jobs"
  # Windows tests share one wineserver and one display: run them one at a time.
  scripts/session.sh ctest --preset windows -j 1
else
  build_native
  build_windows
  scripts/session.sh bash scripts/demo.sh
fi
