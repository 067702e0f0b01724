#!/usr/bin/env bash
# Update run benchmark: scripts of N lines whose moves all fail, so that
# every line reports one error line to the progress panel (the builder's
# script check refuses such a script: --force).  The time of the
# whole press (carving, expansion, the script, the history line, the clean-up)
# is measured by the driver; for a run that is linear in the script's length
# the time per line stays flat as N grows.
#
# The dialog draws the panel at most every 50 ms, and after a drawing that
# took d ms not before 9 d ms (its edit control slows as the text grows:
# 25-35 ms a drawing at a few hundred lines under Wine); it holds the reports
# in between.  Measured on an idle two-core machine under Wine 8 and Xvfb:
# 5,000 lines 0.51 s, 20,000 lines 1.87 s (93 us a line).  With a drawing
# every 50 ms whatever it cost: 20,000 lines 17.6 s (on a loaded machine);
# drawing every report: 45-64 ms a line, 766 s for 20,000 lines.
#
# usage: bench/run/run.sh [N...]   (default 2500 5000 10000 20000; needs the
#                                   native and windows builds)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ -z "${DEZIZA_BENCH_INSIDE:-}" ]; then
  DEZIZA_BENCH_INSIDE=1 exec "$root/scripts/session.sh" "$0" "$@"
fi
. "$root/scripts/wine-env.sh"
deziza_wine_exports
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2500 5000 10000 20000)

pack=$root/build/native/tools/deziza-pack/deziza-pack
exe=$root/build/windows/app/Deziza.exe
drive=$root/build/windows/tests/driver/deziza-drive.exe
work=$root/bench/out/run
rm -rf "$work"
mkdir -p "$work"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

printf '%8s %12s %14s\n' lines press-ms us-per-line | tee "$work/results.txt"
for n in "${sizes[@]}"; do
  src=$work/src-$n
  mkdir -p "$src"
  {
    printf 'dir C:/deziza-bench\r\n'
    for i in $(seq -w 1 "$n"); do printf 'move missing%s.txt\r\n' "$i"; done
  } > "$src/commands"
  "$pack" build --force --installer "$exe" --out "$work/atl24240415.exe" "$src" > /dev/null 2>&1
  out=$work/drive-$n.out
  deziza_wine "$drive" install "$(winpath "$work/atl24240415.exe")" atl24240415.exe "$(winpath "$work/start-$n")" \
    --temp "$(winpath "$work/temp-$n")" --timeout 7200 > "$out"
  grep -q '^install: disabled' "$out" || { echo "run of $n lines did not complete" >&2; exit 1; }
  # Every line reported: the panel holds n error lines.
  errors=$(grep -o 'missing[0-9]*\.txt' "$out" | wc -l)
  [ "$errors" = "$n" ] || { echo "$errors error lines instead of $n" >&2; exit 1; }
  ms=$(sed -n 's/^press-ms: //p' "$out")
  printf '%8d %12d %14d\n' "$n" "$ms" $((ms * 1000 / n)) | tee -a "$work/results.txt"
done
