#!/usr/bin/env bash
# Package benchmark: build a package of about 100 MiB in 3,000 files, then
# carve and expand it as the installer does (under Wine), side by side with a
# plain copy of the same bytes, with lhasa extracting the same archive, and
# with the floor: bench_write_floor.exe writing the same files (bytes, times,
# attributes) in the same prefix.  Then the whole press of the real installer
# on a package whose script places every file (a dir line per folder, a move
# per file) into C:/deziza-bench-press, and what each placed file costs the
# script by step (bench_file_costs: the move and the grant to Everyone).
#
# usage: bench/package/run.sh [RUNS]   (needs the native and windows builds)
# The last lines (results.txt) are "key seconds" pairs for bench/all.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ -z "${DEZIZA_BENCH_INSIDE:-}" ]; then
  DEZIZA_BENCH_INSIDE=1 exec "$root/scripts/session.sh" "$0" "$@"
fi
. "$root/scripts/wine-env.sh"
runs=${1:-3}
pack=$root/build/native/tools/deziza-pack/deziza-pack
host=$root/build/windows/tests/package/carve_host.exe
floor=$root/build/windows/bench/package/bench_write_floor.exe
exe=$root/build/windows/app/Deziza.exe
drive=$root/build/windows/tests/driver/deziza-drive.exe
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
temp_win=$(wine64 cmd /c echo %TEMP% | tr -d '\r')
temp_win=${temp_win%\\}\\
temp_unix=$(wine64 winepath -u "$temp_win" 2>/dev/null)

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
write_floor() { rm -rf "$temp_unix/Floor"; deziza_wine "$floor" "Z:$work/floor.list" "Z:$work/floor.blob" "${temp_win}Floor"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
press() {
  # What the carving runs above left in the temporary folder goes first: a
  # press expands into an empty scratch folder, as on a machine.
  rm -rf "$dest_unix" "$work/press-start" "$temp_unix/Duverev" "$temp_unix/temp.lzh" "$temp_unix/Floor"
  deziza_wine "$drive" install "$(winpath "$work/press.exe")" atl24240415.exe "$(winpath "$work/press-start")" \
    --timeout 3600 > press.out
  grep -q '^install: disabled' press.out || { echo "the press did not complete" >&2; return 1; }
  iconv -f CP932 -t UTF-8 press.out | grep -q 'エラー' && { echo "the press reported errors" >&2; return 1; }
  sed -n 's/^press-ms: //p' press.out >> press.ms
}
start_only() { DEZIZA_CARVE_LOG="Z:$work/log.txt" DEZIZA_CARVE_ONLY=1 deziza_wine "$host"; }

rm -f results.txt time.*
echo "source tree: $tree_bytes bytes in $(find tree -type f | wc -l) files" | tee -a results.txt
time_it "deziza-pack build" "$pack" build --force --installer "$host" --out pkg.exe tree
pkg_bytes=$(stat -c %s pkg.exe)
read -r offset size < <(python3 -c "
import struct; d = open('pkg.exe', 'rb'); d.seek(-19, 2); o, s, l = struct.unpack('<iii', d.read(12)); print(o, s)")
tail -c +$((offset + 1)) pkg.exe | head -c "$size" > region.lzh
echo "package: $pkg_bytes bytes, archive $size bytes" | tee -a results.txt
time_it "wine start of the program (no carving)" start_only
time_it "carve (64 KiB chunks, Wine)" carve
time_it "carve + expand (Wine)" carve_expand
time_it "copy of the package (Wine cmd copy)" wine_copy
time_it "copy of the package (Linux cp)" plain_copy
time_it "lhasa x of the same archive (Linux)" lhasa_x

# The floor's input: the files in archive order, as lhasa wrote them.
python3 - "$work/lhasa-out" "$work/floor.list" "$work/floor.blob" <<'PY'
import os, sys
top, list_path, blob_path = (os.fsencode(a) for a in sys.argv[1:])
def cp932(name):  # lhasa may have written the names as UTF-8 or as they are stored
    try:
        return name.decode("utf-8").encode("cp932")
    except (UnicodeDecodeError, UnicodeEncodeError):
        return name
with open(list_path, "wb") as lst, open(blob_path, "wb") as blob:
    for root, dirs, files in os.walk(top):
        dirs.sort(); files.sort()
        rel = os.path.relpath(root, top)
        prefix = b"" if rel == b"." else cp932(rel).replace(b"/", b"\\") + b"\\"
        if prefix:
            lst.write(b"d " + prefix[:-1] + b"\r\n")
        for name in files:
            path = os.path.join(root, name)
            st = os.stat(path)
            ticks = st.st_mtime_ns // 100 + 116444736000000000
            lst.write(b"f %d %d " % (st.st_size, ticks) + prefix + cp932(name) + b"\r\n")
            with open(path, "rb") as f:
                blob.write(f.read())
PY
time_it "floor: write_floor of the same files (Wine)" write_floor
cp time.last time.floor

# The whole press: every file placed by the script.
dest_win='C:/deziza-bench-press'
dest_unix="$(wine64 winepath -u 'C:\' 2>/dev/null)deziza-bench-press"
rm -rf press-tree && cp -al tree press-tree && rm press-tree/commands
python3 "$root/bench/package/press_script.py" press-tree "$dest_win" > /dev/null
"$pack" build --force --installer "$exe" --out press.exe press-tree > /dev/null 2>&1
echo "press package: $(stat -c %s press.exe) bytes, script $(grep -c . press-tree/commands) lines" | tee -a results.txt
rm -f press.ms
for _ in $(seq "$runs"); do press; done
press_s=$(median < press.ms | awk '{printf "%.2f", $1 / 1000}')
printf '%-40s %8.2f s\n' "whole press (Wine, real dialog)" "$press_s" | tee -a results.txt

# What the script pays for each file it places, by step (the installer's own
# move and grant): the part of the press that carving and expansion do not set.
costs=$root/build/windows/bench/package/bench_file_costs.exe
deziza_wine "$costs" "${temp_win}FileCosts" "$(find press-tree -type f ! -name commands | wc -l)" | tee -a results.txt
rm -rf lhasa-out copy.exe "$temp_unix/Duverev" "$temp_unix/Floor" "$dest_unix" press-start
