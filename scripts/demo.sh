#!/usr/bin/env bash
# demo.sh: builds the sample package atl24240415.exe from samples/atl24240415
# with deziza-pack and shows its dialog as an operator would see it.  Runs
# inside scripts/session.sh (scripts/dev.sh demo), after the native and
# windows presets have been built.  Prints the package's contents, the
# headline and the OS line read back from the window and saves a screenshot
# to build/demo/dialog.png.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
deziza_wine_exports

build="$root/build/windows"
exe="$build/app/Deziza.exe"
drive="$build/tests/driver/deziza-drive.exe"
pack="$root/build/native/tools/deziza-pack/deziza-pack"
for f in "$exe" "$drive" "$pack"; do
  [ -f "$f" ] || { echo "demo: $f is missing; build the windows preset first" >&2; exit 1; }
done

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/package"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

package="$demo/atl24240415.exe"
"$pack" build --installer "$exe" --out "$package" "$root/samples/atl24240415"
"$pack" verify "$package" > /dev/null
echo "built $package:"
"$pack" list "$package" | sed 's/^/  /'

out="$demo/drive.out"
stop="$demo/screenshot.done"
wine "$drive" show "$(winpath "$package")" atl24240415.exe "$(winpath "$demo/package")" \
  --hold-until "$(winpath "$stop")" >"$out" 2>"$demo/drive.err" &
drive_pid=$!

for _ in $(seq 1 600); do
  grep -q '^ready:' "$out" 2>/dev/null && break
  kill -0 "$drive_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^ready:' "$out"; then
  cat "$demo/drive.err" >&2
  touch "$stop"
  wait "$drive_pid" || true
  echo "demo: the dialog did not come up" >&2
  exit 1
fi

/usr/bin/import -display "$DISPLAY" -window root -crop 640x400+0+0 +repage "$demo/dialog.png"
touch "$stop"
rc=0
wait "$drive_pid" || rc=$?

headline=$(sed -n 's/^headline: //p' "$out" | iconv -f CP932 -t UTF-8)
# The panel's first line is the OS line (the driver shows CR LF as \r\n).
os_line=$(sed -n 's/^panel: //p' "$out" | iconv -f CP932 -t UTF-8 | sed 's/\\r\\n.*//')
path=$(sed -n 's/^path: //p' "$out" | iconv -f CP932 -t UTF-8)
echo "package:    $demo/package/atl24240415.exe"
echo "headline:   $headline"
echo "OS line:    $os_line"
echo "PATH:       $path"
echo "screenshot: $demo/dialog.png"
if [ "$rc" != 0 ]; then
  cat "$demo/drive.err" >&2
  echo "demo: closing the dialog failed" >&2
  exit 1
fi
