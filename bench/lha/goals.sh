#!/usr/bin/env bash
# The compressor's goals, measured side by side with jlha (and 7-Zip's own
# .7z format at -mx1/-mx5/-mx9, for reference) in one run, on two corpora:
# the codec benchmark's mixed corpus (bench/lha/run.sh makes it) and the
# package benchmark's 3,000-file tree (bench/package/make_tree.py).  Also the
# peak memory of a tree holding a 1 GiB file.  Not a test: it prints figures.
#
#   bench/lha/goals.sh [path/to/deziza-lha]       (default: build/native)
#   RUNS=3 SKIP_LARGE=1 bench/lha/goals.sh         (fewer runs, no 1 GiB tree)
#   LARGE_ONLY=1 bench/lha/goals.sh                (the 1 GiB tree only)
#
# Times are hyperfine medians of wall time; on a busy machine they move
# together, so the ratios are what to read.  Output: bench/out/goals/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=${1:-$root/build/native/tools/deziza-lha/deziza-lha}
runs=${RUNS:-3}
out=$root/bench/out/goals
mkdir -p "$out"
cd "$out"
seven=7zz
command -v 7zz >/dev/null 2>&1 || seven=7z

# The two corpora.
if [ ! -d "$root/bench/out/lha/corpus" ]; then
  echo "making the codec corpus (bench/lha/run.sh's)..."
  mkdir -p "$root/bench/out/lha/corpus/lib" "$root/bench/out/lha/corpus/doc"
  budget() { total=0; while read -r f; do [ "$total" -ge "$1" ] && break
    cp "$f" "$2/$(echo "$f" | tr '/' '_')"; total=$((total + $(stat -c %s "$f"))); done; }
  find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size +100k -size -3M | sort |
    budget 35651584 "$root/bench/out/lha/corpus/lib"
  find /usr/share/doc -type f ! -name '*.gz' -size +2k | sort | budget 16777216 "$root/bench/out/lha/corpus/doc"
fi
if [ ! -d tree ]; then
  echo "making the package tree (3000 files, 100 MiB)..."
  python3 "$root/bench/package/make_tree.py" tree 3000 100
fi

median() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][0]['median'])" "$1"; }
# time_of NAME COMMAND: median seconds of COMMAND over $runs runs.
time_of() {
  hyperfine --runs "$runs" --warmup 0 --export-json "$out/t.json" -n "$1" "$2" > /dev/null 2>&1
  median "$out/t.json"
}
size_of() { stat -c %s "$1"; }
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.3f}')" "$1" "$2"; }
peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }
row() { printf '%-44s %-28s %-34s %s\n' "$1" "$2" "$3" "$4"; }
verdict() { python3 -c "import sys; print('met' if eval(sys.argv[1]) else 'NOT met')" "$1"; }

report() {  # report NAME PARENT DIR: DIR (under PARENT) is packed by its relative name
  local name=$1 parent=$2 dir=$3
  local bytes
  bytes=$(du -sb "$parent/$dir" | cut -f1)
  echo
  echo "== $name: $bytes bytes in $(find "$parent/$dir" -type f | wc -l) files =="
  rm -f ./*.lzh ./*.7z
  # Archives are written here; the commands run in PARENT.
  local here=$PWD
  cd "$parent"
  local tj tj_size
  tj=$(time_of "jlha c2o5" "rm -f $here/j.lzh; jlha c2o5q $here/j.lzh $dir")
  tj_size=$(size_of $here/j.lzh)
  declare -A t s
  for level in 1 6 9; do
    t[$level]=$(time_of "deziza-lha c -$level -T 1" "rm -f $here/d$level.lzh; $tool c -$level -T 1 $here/d$level.lzh $dir")
    s[$level]=$(size_of $here/d$level.lzh)
  done
  local t2
  t2=$(time_of "deziza-lha c -6 -T 2" "rm -f $here/d6t2.lzh; $tool c -6 -T 2 $here/d6t2.lzh $dir")
  cmp -s $here/d6.lzh $here/d6t2.lzh || echo "WARNING: -T 1 and -T 2 archives differ"
  for level in 1 6 9; do
    echo "deziza-lha -$level: $(printf '%8.2f' "${t[$level]}") s  $(printf '%11d' "${s[$level]}") bytes" \
         " (x jlha: time $(ratio "${t[$level]}" "$tj"), size $(ratio "${s[$level]}" "$tj_size"))"
  done
  echo "deziza-lha -6 -T 2: $(printf '%5.2f' "$t2") s (x one thread: $(ratio "$t2" "${t[6]}"))"
  echo "jlha c2o5:   $(printf '%8.2f' "$tj") s  $(printf '%11d' "$tj_size") bytes"
  for mx in 1 5 9; do
    local t7
    t7=$(time_of "7z a -mx$mx" "rm -f $here/s$mx.7z; $seven a -bd -mmt1 -mx$mx $here/s$mx.7z $dir")
    echo "7z a -mx$mx (.7z, one thread, reference): $(printf '%6.2f' "$t7") s  $(size_of $here/s$mx.7z) bytes"
  done
  cd "$here"
  local td t7t
  td=$(time_of "deziza-lha t" "$tool t j.lzh")
  t7t=$(time_of "7z t" "$seven t j.lzh")
  local peak_t
  peak_t=$(peak_kib "$tool" t j.lzh)
  echo "decode (jlha's archive): deziza-lha t $td s, 7z t $t7t s (x 7z: $(ratio "$td" "$t7t")), peak $peak_t KiB"
  echo
  row "Figure ($name)" "Goal" "Measured" "Verdict"
  row "default level: time / size" "<= 0.30 x jlha, <= 1.00 x" "$(ratio "${t[6]}" "$tj") x time, $(ratio "${s[6]}" "$tj_size") x size" \
      "$(verdict "${t[6]} <= 0.30 * $tj and ${s[6]} <= $tj_size")"
  row "best level: size / time" "<= 0.975 x jlha, <= 1.0 x" "$(ratio "${s[9]}" "$tj_size") x size, $(ratio "${t[9]}" "$tj") x time" \
      "$(verdict "${s[9]} <= 0.975 * $tj_size and ${t[9]} <= $tj")"
  row "threads (default level)" "2 threads <= 0.6 x one" "$(ratio "$t2" "${t[6]}") x" "$(verdict "$t2 <= 0.6 * ${t[6]}")"
  row "decode" "<= 0.5 x 7z time, <= 4 MiB" "$(ratio "$td" "$t7t") x, $peak_t KiB" \
      "$(verdict "$td <= 0.5 * $t7t and $peak_t <= 4096")"
}

if [ -z "${LARGE_ONLY:-}" ]; then
report "codec corpus" "$root/bench/out/lha" corpus
report "package tree" "$out" tree

# Decoding is slowest, relative to 7-Zip, on one large member (no
# per-member work to share): the codec corpus as one file.
echo
echo "== decode: the codec corpus as one file =="
if [ ! -f mixed.lzh ]; then
  (cd "$root/bench/out/lha/corpus" && tar cf - --sort=name lib doc) > mixed.bin
  jlha c2o5q mixed.lzh mixed.bin > /dev/null
  rm -f mixed.bin
fi
td=$(time_of "deziza-lha t" "$tool t mixed.lzh")
t7t=$(time_of "7z t" "$seven t mixed.lzh")
peak_t=$(peak_kib "$tool" t mixed.lzh)
row "decode, one file" "<= 0.5 x 7z time, <= 4 MiB" "$(ratio "$td" "$t7t") x ($td s / $t7t s), $peak_t KiB" \
    "$(verdict "$td <= 0.5 * $t7t and $peak_t <= 4096")"
fi

if [ -z "${SKIP_LARGE:-}" ]; then
  echo
  echo "== a tree holding a 1 GiB file (and 200 small files behind it), 2 threads =="
  if [ ! -f large/big.bin ]; then
    mkdir -p large
    # Text and binaries of the package tree, repeated to 1 GiB: compressible,
    # not trivially.
    # (awk reads to the end: head would end the pipe early, which pipefail
    # takes for a failure)
    find tree -type f -name '*.dat' | sort | awk 'NR <= 200' | while read -r f; do cp "$f" "large/$(basename "$f")"; done
    while [ "$(stat -c %s large/big.bin 2>/dev/null || echo 0)" -lt 1073741824 ]; do
      cat tree/voriv32/LAY/*/*.dat >> large/big.bin
    done
    truncate -s 1073741824 large/big.bin
  fi
  for level in 1 6 9; do
    rm -f large.lzh
    kib=$(peak_kib "$tool" c -$level -T 2 large.lzh large)
    row "peak memory, -$level -T 2, 1 GiB file" "<= 32 MiB" "$kib KiB" "$(verdict "$kib <= 32768")"
  done
  rm -f large.lzh
fi
