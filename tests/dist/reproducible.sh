#!/usr/bin/env bash
# The release archives (scripts/dist.sh) are the same bytes when built twice
# from the same sources in two folders of different names and depths: no
# build path or time stamp inside.  Run by scripts/dev.sh test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d /tmp/deziza-dist.XXXXXX)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)}

copies=("$work/a/deziza" "$work/somewhere/else/deziza-copy")
for dir in "${copies[@]}"; do
  mkdir -p "$dir"
  # The checkout's files as they stand (committed or not), nothing built.
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
     tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$dir" -xf -
  echo "dist twice: building in $dir"
  bash "$dir/scripts/dist.sh" "$dir/build/dist" > "$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
done

failures=0
first=${copies[0]}/build/dist
second=${copies[1]}/build/dist
for file in $(cd "$first" && ls deziza-*.zip deziza-*.tar.gz SHA256SUMS); do
  if cmp -s "$first/$file" "$second/$file"; then
    echo "dist twice: $file is the same bytes"
  else
    echo "FAIL: $file differs between the two builds"
    failures=$((failures + 1))
  fi
done
# Each archive holds what it should.
python3 - "$first" <<'PY'
import sys, os, tarfile, zipfile
out = sys.argv[1]
(z,) = [f for f in os.listdir(out) if f.endswith(".zip")]
(t,) = [f for f in os.listdir(out) if f.endswith(".tar.gz")]
names = sorted(n.split("/", 1)[1] for n in zipfile.ZipFile(os.path.join(out, z)).namelist())
assert names == ["Deziza.exe", "PACKAGING.txt", "README.md", "deziza-lha.exe", "deziza-pack.exe"], names
names = sorted(n.split("/", 1)[1] for n in tarfile.open(os.path.join(out, t)).getnames())
assert names == ["PACKAGING.txt", "README.md", "deziza-lha", "deziza-pack"], names
PY
python3 "$root/tests/ship/xp_imports.py" "$root/tests/ship/xp_imports.txt" \
  "$first/build/windows-x86/app/Deziza.exe" "$first/build/windows-x86/tools/deziza-pack/deziza-pack.exe" \
  "$first/build/windows-x86/tools/deziza-lha/deziza-lha.exe" || failures=$((failures + 1))
[ $failures = 0 ] && echo "dist twice: the same bytes in both folders"
exit $((failures > 0))
