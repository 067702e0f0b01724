#!/usr/bin/env bash
# Every install-speed figure beside its goal and its floor or peer, from one
# run: the progress panel (bench/run), the press of the 3,000-file package
# against the floor program and lhasa (bench/package), the same tree installed
# by NSIS and an MSI beside the press (bench/peers; installs Debian's nsis and
# wixl when missing), and the codec's sizes and times per method against jlha
# (bench/lha/goals.sh, without the 1 GiB memory tree).  Run by hand, nice'd;
# it takes the better part of an hour on a loaded two-core machine.  Not a
# test: it prints figures.
#
#   bench/all.sh            (needs the native and windows builds)
#   RUNS=1 bench/all.sh     (one run per timing instead of three)
#   SUMMARY_ONLY=1 bench/all.sh   (the summary again, from the last run's outputs)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-3}
out=$root/bench/out/all
mkdir -p "$out"
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.3f}')" "$1" "$2"; }
verdict() { python3 -c "import sys; print('met' if eval(sys.argv[1]) else 'NOT met')" "$1"; }
row() { printf '%-44s %-26s %-40s %s\n' "$1" "$2" "$3" "$4"; }
seconds_of() { sed -n "s/^$1 *\([0-9.]*\) s$/\1/p" "$2" | tail -n1; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start"

if [ -z "${SUMMARY_ONLY:-}" ]; then
  echo "== progress panel: scripts whose moves all fail =="
  "$root/bench/run/run.sh" 5000 20000 | tee "$out/run.txt"

  echo "== package: carving, expansion, the floor, lhasa, the whole press =="
  "$root/bench/package/run.sh" "$runs" | tee "$out/package.txt"

  echo "== peers: NSIS (lzma, zlib) and an MSI of the same tree beside the press =="
  "$root/bench/peers/run.sh" "$runs" | tee "$out/peers.txt"

  echo "== codec: methods and levels against jlha =="
  RUNS=$runs SKIP_LARGE=1 SKIP_7Z=1 "$root/bench/lha/goals.sh" | tee "$out/lha.txt"
fi

p=$out/package.txt
carve_expand=$(seconds_of "carve + expand (Wine)" "$p")
floor=$(seconds_of "floor: write_floor of the same files (Wine)" "$p")
lhasa=$(seconds_of "lhasa x of the same archive (Linux)" "$p")
press=$(seconds_of "whole press (Wine, real dialog)" "$p")
peers=$root/bench/out/peers/results.txt
read -r _ press_mib press_peer_s < <(awk '$1 == "press"' "$peers")
read -r _ zlib_mib zlib_s < <(awk '$1 == "nsis-zlib"' "$peers")
read -r _ ms5 per5 < <(awk '$1 == 5000' "$out/run.txt")
read -r _ ms20 per20 < <(awk '$1 == 20000' "$out/run.txt")

echo
echo "== summary (load at the end: $(cut -d' ' -f1-3 /proc/loadavg)) =="
row "Figure" "Goal" "Measured" "Verdict"
row "panel: 20,000 failing lines" "<= 20 s" "$(python3 -c "print(f'{$ms20 / 1000:.1f}')") s" \
    "$(verdict "$ms20 <= 20000")"
row "panel: linear (us per line, 5,000 / 20,000)" "flat" "$per5 / $per20" "$(verdict "$per20 <= 1.25 * $per5")"
row "carve + expand vs the floor" "<= 1.2 x" "$(ratio "$carve_expand" "$floor") x ($carve_expand s / $floor s)" \
    "$(verdict "$carve_expand <= 1.2 * $floor")"
row "carve + expand vs lhasa x (Linux, peer)" "(reference)" "$(ratio "$carve_expand" "$lhasa") x ($lhasa s)" ""
row "whole press vs carve + expand" "<= 1.3 x" "$(ratio "$press" "$carve_expand") x ($press s)" \
    "$(verdict "$press <= 1.3 * $carve_expand")"
row "press vs NSIS zlib's install (peers)" "<= 1.0 x" \
    "$(ratio "$press_peer_s" "$zlib_s") x ($press_peer_s s / $zlib_s s)" "$(verdict "$press_peer_s <= $zlib_s")"
row "press package vs NSIS zlib's (peers)" "<= 1.0 x" \
    "$(ratio "$press_mib" "$zlib_mib") x ($press_mib MiB / $zlib_mib MiB)" "$(verdict "$press_mib <= $zlib_mib")"
sed -n '/^installer /,/^a Wine program/p' "$out/peers.txt" | sed 's/^/peers  /'
grep -E '^(Figure|default: size|best level: size|decode -lh7-|threads)' "$out/lha.txt" | sed 's/^/codec  /'
