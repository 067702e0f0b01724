#!/bin/sh
# Speed and memory of deziza-lha against lhasa, 7-Zip and jlha on one mixed
# corpus (~50 MiB of system libraries and text).  Not a test: it prints
# medians (hyperfine) and peak memory (/usr/bin/time -v).
#
#   bench/lha/run.sh [path/to/deziza-lha]     (default: build/native)
#
# Output goes to bench/out/lha/ (ignored by git).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=${1:-$root/build/native/tools/deziza-lha/deziza-lha}
out=$root/bench/out/lha
runs=${RUNS:-5}
mkdir -p "$out"
cd "$out"

# 1. The corpus: shared libraries (binary) and documentation (text), fixed order.
if [ ! -d corpus ]; then
    mkdir -p corpus/lib corpus/doc
    budget() { # budget BYTES DEST: copy files named on stdin until BYTES are reached
        total=0
        while read -r f; do
            [ "$total" -ge "$1" ] && break
            cp "$f" "$2/$(echo "$f" | tr '/' '_')"
            total=$((total + $(stat -c %s "$f")))
        done
    }
    find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size +100k -size -3M | sort |
        budget 35651584 corpus/lib
    find /usr/share/doc -type f ! -name '*.gz' -size +2k | sort | budget 16777216 corpus/doc
fi
corpus_bytes=$(du -sb corpus | cut -f1)
echo "corpus: $corpus_bytes bytes in $(find corpus -type f | wc -l) files"

seven=7zz
command -v 7zz >/dev/null 2>&1 || seven=7z

# 2. Compression: ours against jlha c2o5 (time and size).
rm -f ours.lzh jlha.lzh
hyperfine --runs "$runs" --export-json create.json \
    --prepare 'rm -f ours.lzh jlha.lzh' \
    -n "deziza-lha c" "$tool c ours.lzh corpus" \
    -n "jlha c2o5" "jlha c2o5q jlha.lzh corpus"
"$tool" c ours.lzh corpus >/dev/null
jlha c2o5q jlha.lzh corpus >/dev/null
echo "size: deziza-lha $(stat -c %s ours.lzh) bytes, jlha $(stat -c %s jlha.lzh) bytes," \
     "ratio $(echo "scale=4; $(stat -c %s ours.lzh) / $(stat -c %s jlha.lzh)" | bc)"

# 3. Decoding the same -lh5- archive (jlha's, a neutral encoder) with each tester.
hyperfine --runs "$runs" --export-json test.json \
    -n "deziza-lha t" "$tool t jlha.lzh" \
    -n "lhasa t" "lhasa t jlha.lzh" \
    -n "$seven t" "$seven t jlha.lzh" \
    -n "jlha t" "jlha t jlha.lzh"

# 4. Peak memory.
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }
echo "peak RSS (KiB): deziza-lha t $(peak "$tool" t jlha.lzh), lhasa t $(peak lhasa t jlha.lzh)," \
     "$seven t $(peak $seven t jlha.lzh), deziza-lha c $(rm -f p.lzh; peak "$tool" c p.lzh corpus)"

# 5. Throughput from the medians.
python3 - "$corpus_bytes" <<'PY'
import json, sys
size = int(sys.argv[1])
for name in ("create.json", "test.json"):
    for r in json.load(open(name))["results"]:
        print(f"{r['command']:>14}: median {r['median']:.3f} s  ({size / r['median'] / 1e6:.1f} MB/s of original data)")
PY
