#!/usr/bin/env bash
# The compressor's goals, measured side by side with jlha (its -lh5- default
# and its -lh7-, and 7-Zip's own .7z format at -mx1/-mx5/-mx9 for reference
# unless SKIP_7Z is set) in one run, for each method (lh5, lh6, lh7) at
# levels 1, 6 and 9 and for the tool's default, on two corpora:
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
  local tj tj_size tj7 tj7_size
  tj=$(time_of "jlha c2o5" "rm -f $here/j.lzh; jlha c2o5q $here/j.lzh $dir")
  tj_size=$(size_of $here/j.lzh)
  tj7=$(time_of "jlha c2o7" "rm -f $here/j7.lzh; jlha c2o7q $here/j7.lzh $dir")
  tj7_size=$(size_of $here/j7.lzh)
  # Each method at levels 1, 6 and 9, and the tool's default (no options).
  declare -A t s
  for method in lh5 lh6 lh7; do
    for level in 1 6 9; do
      t[$method$level]=$(time_of "deziza-lha c --method $method -$level -T 1" \
        "rm -f $here/d$method$level.lzh; $tool c --method $method -$level -T 1 $here/d$method$level.lzh $dir")
      s[$method$level]=$(size_of $here/d$method$level.lzh)
    done
  done
  t[default]=$(time_of "deziza-lha c -T 1" "rm -f $here/ddefault.lzh; $tool c -T 1 $here/ddefault.lzh $dir")
  s[default]=$(size_of $here/ddefault.lzh)
  local best=lh79
  local t2
  t2=$(time_of "deziza-lha c -T 2" "rm -f $here/d6t2.lzh; $tool c -T 2 $here/d6t2.lzh $dir")
  cmp -s $here/ddefault.lzh $here/d6t2.lzh || echo "WARNING: -T 1 and -T 2 archives differ"
  for key in lh51 lh56 lh59 lh61 lh66 lh69 lh71 lh76 lh79 default; do
    echo "deziza-lha $(printf '%-8s' "$key"): $(printf '%8.2f' "${t[$key]}") s  $(printf '%11d' "${s[$key]}") bytes" \
         " (x jlha -lh5-: time $(ratio "${t[$key]}" "$tj"), size $(ratio "${s[$key]}" "$tj_size");" \
         "x jlha -lh7-: size $(ratio "${s[$key]}" "$tj7_size"))"
  done
  echo "deziza-lha default -T 2: $(printf '%5.2f' "$t2") s (x one thread: $(ratio "$t2" "${t[default]}"))"
  echo "jlha c2o5:   $(printf '%8.2f' "$tj") s  $(printf '%11d' "$tj_size") bytes"
  echo "jlha c2o7:   $(printf '%8.2f' "$tj7") s  $(printf '%11d' "$tj7_size") bytes"
  if [ -z "${SKIP_7Z:-}" ]; then
    for mx in 1 5 9; do
      local t7
      t7=$(time_of "7z a -mx$mx" "rm -f $here/s$mx.7z; $seven a -bd -mmt1 -mx$mx $here/s$mx.7z $dir")
      echo "7z a -mx$mx (.7z, one thread, reference): $(printf '%6.2f' "$t7") s  $(size_of $here/s$mx.7z) bytes"
    done
  fi
  cd "$here"
  local td t7t td5 td7
  td=$(time_of "deziza-lha t" "$tool t j.lzh")
  t7t=$(time_of "7z t" "$seven t j.lzh")
  td5=$(time_of "deziza-lha t -lh5-" "$tool t dlh56.lzh")
  td7=$(time_of "deziza-lha t -lh7-" "$tool t dlh76.lzh")
  local peak_t
  peak_t=$(peak_kib "$tool" t j.lzh)
  echo "decode (jlha's archive): deziza-lha t $td s, 7z t $t7t s (x 7z: $(ratio "$td" "$t7t")), peak $peak_t KiB"
  echo "decode (ours, level 6): -lh5- $td5 s, -lh7- $td7 s"
  echo
  row "Figure ($name)" "Goal" "Measured" "Verdict"
  # The default takes the cheapest path (level 4), for a package no larger
  # than NSIS's zlib one of the package tree: about 6 x the time of the lazy
  # parse it replaced (now level 3), which stayed under 0.30 x jlha's.
  row "default: size / time" "<= 0.97 x jlha, <= 1.5 x" "$(ratio "${s[default]}" "$tj_size") x size, $(ratio "${t[default]}" "$tj") x time" \
      "$(verdict "${s[default]} <= 0.97 * $tj_size and ${t[default]} <= 1.5 * $tj")"
  row "best level: size vs jlha -lh7-" "<= 0.975 x" "$(ratio "${s[$best]}" "$tj7_size") x ($(ratio "${t[$best]}" "$tj") x jlha -lh5- time)" \
      "$(verdict "${s[$best]} <= 0.975 * $tj7_size")"
  row "decode -lh7- vs -lh5- (level 6)" "<= 1.00 x" "$(ratio "$td7" "$td5") x" "$(verdict "$td7 <= $td5")"
  row "threads (default)" "2 threads <= 0.6 x one" "$(ratio "$t2" "${t[default]}") x" "$(verdict "$t2 <= 0.6 * ${t[default]}")"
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
