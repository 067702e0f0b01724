#!/usr/bin/env bash
# Package benchmark: build a package of about 100 MiB in 3,000 files, then
# carve and expand it as the installer does (under Wine), side by side with a
# plain copy of the same bytes and with lhasa extracting the same archive.
#
# usage: bench/package/run.sh [RUNS]   (needs the native and windows builds)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ -z "${DEZIZA_BENCH_INSIDE:-}" ]; then
  DEZIZA_BENCH_INSIDE=1 exec "$root/scripts/session.sh" "$0" "$@"
fi
. "$root/scripts/wine-env.sh"
runs=${1:-3}
pack=$root/build/native/tools/deziza-pack/deziza-pack
host=$root/build/windows/tests/package/carve_host.exe
work=$root/bench/out/package
mkdir -p "$work"
cd "$work"

if [ ! -f tree/commands ]; then
  echo "making the source tree (3000 files, 100 MiB)..."
  rm -rf tree
  python3 "$root/bench/package/make_tree.py" tree 3000 100
fi
tree_bytes=$(du -sb tree | cut -f1)

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# time_it NAME CMD...: runs CMD $runs times, prints the median seconds.
time_it() {
  local name=$1; shift
  local t
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
  done | median > time.last
  printf '%-40s %8.2f s\n' "$name" "$(cat time.last)" | tee -a results.txt
}

deziza_wine_exports
temp_unix=$(wine64 winepath -u "$(wine64 cmd /c echo %TEMP% | tr -d '\r')" 2>/dev/null)

carve() {
  rm -rf "$temp_unix/Duverev" "$temp_unix/temp.lzh"
  DEZIZA_CARVE_LOG="Z:$work/log.txt" DEZIZA_CARVE_ONLY=1 deziza_wine pkg.exe
  grep -q '^carved=1' log.txt
}
carve_expand() {
  rm -rf "$temp_unix/Duverev" "$temp_unix/temp.lzh"
  DEZIZA_CARVE_LOG="Z:$work/log.txt" deziza_wine pkg.exe
  grep -q '^expanded=1' log.txt
}
wine_copy() { rm -f copy.exe; wine64 cmd /c copy /b pkg.exe copy.exe; }
plain_copy() { rm -f copy.exe; cp pkg.exe copy.exe; sync -f copy.exe 2>/dev/null || true; }
lhasa_x() { rm -rf lhasa-out && mkdir lhasa-out && (cd lhasa-out && lhasa xq ../region.lzh); }
start_only() { DEZIZA_CARVE_LOG="Z:$work/log.txt" DEZIZA_CARVE_ONLY=1 deziza_wine "$host"; }

rm -f results.txt time.*
echo "source tree: $tree_bytes bytes in $(find tree -type f | wc -l) files" | tee -a results.txt
time_it "deziza-pack build" "$pack" build --installer "$host" --out pkg.exe tree
pkg_bytes=$(stat -c %s pkg.exe)
read -r offset size < <(python3 -c "
import struct; d = open('pkg.exe', 'rb'); d.seek(-19, 2); o, s, l = struct.unpack('<iii', d.read(12)); print(o, s)")
tail -c +$((offset + 1)) pkg.exe | head -c "$size" > region.lzh
echo "package: $pkg_bytes bytes, archive $size bytes" | tee -a results.txt
time_it "wine start of the program (no carving)" start_only
time_it "carve (1024-byte chunks, Wine)" carve
time_it "carve + expand (Wine)" carve_expand
time_it "copy of the package (Wine cmd copy)" wine_copy
time_it "copy of the package (Linux cp)" plain_copy
time_it "lhasa x of the same archive (Linux)" lhasa_x
rm -rf lhasa-out copy.exe "$temp_unix/Duverev"
