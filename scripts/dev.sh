#!/usr/bin/env bash
# dev.sh demo   build the installer and a sample package, install it under Wine
# dev.sh test   build every preset and run every test: the native tests (also
#               under AddressSanitizer and UndefinedBehaviorSanitizer), the
#               Windows tests of both builds under Wine (the 32-bit one under
#               qemu's emulator where the kernel cannot run it), the sample
#               package installed by the 32-bit installer, the release archive
#               built twice; fails when the 32-bit build could not be run
# dev.sh dist   the release archives in build/dist (scripts/dist.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

what=${1:-}
case "$what" in
  demo|test|dist) ;;
  *) echo "usage: scripts/dev.sh demo|test|dist" >&2; exit 2 ;;
esac

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

# stage NAME CMD...: runs CMD and notes how long it took; the times are
# printed when the script ends, passed or failed.
stage_times=()
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  stage_times+=("$(printf '%6ds  %s' $((SECONDS - start)) "$name")")
}
print_stage_times() {
  [ "$what" = test ] && [ ${#stage_times[@]} -gt 0 ] || return 0
  echo "time by stage:"
  printf '  %s\n' "${stage_times[@]}"
  printf '  %6ds  in all\n' "$SECONDS"
}
trap print_stage_times EXIT

stage "set-up" bash scripts/setup.sh
jobs=$(nproc)
# What scripts/setup.sh found: native, emulated, or "none: why".
run32=$(cat build/wine/run32 2>/dev/null || echo "none: scripts/setup.sh did not say")

case "$what" in
  dist)
    bash scripts/dist.sh
    ;;
  demo)
    build native
    if [ "$run32" = native ] || [ "$run32" = emulated ]; then
      build windows-x86
      if [ "$run32" = emulated ]; then
        echo "demo: 32-bit programs run under qemu's i386 emulator here"
      else
        echo "demo: 32-bit programs run natively here"
      fi
      DEZIZA_DEMO_PRESET=windows-x86 scripts/session.sh bash scripts/demo.sh
    else
      echo "demo: this machine cannot run the 32-bit installer (${run32#none: }): installing the 64-bit build instead"
      build windows
      DEZIZA_DEMO_PRESET=windows scripts/session.sh bash scripts/demo.sh
    fi
    ;;
  test)
    stage "native: build" build native
    stage "native: tests" ctest --preset native -j "$jobs"
    stage "native-asan: build" build native-asan
    stage "native-asan: tests" ctest --preset native-asan -j "$jobs"
    # The fuzz targets under libFuzzer (clang), so that they keep building;
    # the native runs above replay their corpora.
    stage "fuzz: build" build fuzz
    stage "windows: build" build windows
    stage "windows-x86: build" build windows-x86
    # Windows tests share one wineserver and one display: run them one at a time.
    stage "windows: tests under Wine" scripts/session.sh ctest --preset windows -j 1
    case "$run32" in
      native|emulated)
        # The build that ships: every Windows test again, and the sample
        # package installed by it as the demo does.
        echo "test: the 32-bit build's tests ($run32)"
        stage "windows-x86: tests under Wine ($run32)" scripts/session.sh ctest --preset windows-x86 -j 1
        stage "windows-x86: demo" env DEZIZA_DEMO_PRESET=windows-x86 DEZIZA_DEMO_CHECK=1 scripts/session.sh bash scripts/demo.sh
        ;;
      *)
        stage "windows-x86: host checks" ctest --preset windows-x86 -L host -j "$jobs"
        ;;
    esac
    stage "release archives twice" bash tests/dist/reproducible.sh
    case "$run32" in
      native|emulated) ;;
      *)
        echo "test: FAILED: the 32-bit build that ships was not run: ${run32#none: }" >&2
        exit 1
        ;;
    esac
    ;;
esac
