#!/usr/bin/env bash
# demo.sh: builds the sample package atl24240415.exe from samples/atl24240415
# with deziza-pack and installs it under Wine as an operator would: starts it,
# presses インストール in the real dialog and waits for the run to end.  Runs
# inside scripts/session.sh (scripts/dev.sh demo), after the native preset and
# the Windows preset DEZIZA_DEMO_PRESET (windows-x86, the build that ships, by
# default) have been built.  With DEZIZA_DEMO_CHECK=1 it fails unless the run
# completed and placed the sample's files and left the run's record.  Prints the
# package's contents, the headline, the progress panel, what landed in
# C:/Voriv32/pgm/LAY, the history log and the run's record, and saves a screenshot of the finished dialog to build/demo/dialog.png.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-env.sh"
deziza_wine_exports

preset=${DEZIZA_DEMO_PRESET:-windows-x86}
build="$root/build/$preset"
exe="$build/app/Deziza.exe"
drive="$build/tests/driver/deziza-drive.exe"
probe="$build/tests/app/app_run_probe.exe"
pack="$root/build/native/tools/deziza-pack/deziza-pack"
for f in "$exe" "$drive" "$probe" "$pack"; do
  [ -f "$f" ] || { echo "demo: $f is missing; build the $preset preset first" >&2; exit 1; }
done
case "$preset" in
  windows-x86) echo "demo: installing with the 32-bit installer, the build that ships ($exe)" ;;
  *) echo "demo: installing with the 64-bit installer ($exe)" ;;
esac

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/package"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
utf8() { iconv -f CP932 -t UTF-8; }

# The sample and the small program its exec line starts (built, not kept in git).
cp -a "$root/samples/atl24240415" "$demo/src"
cp "$probe" "$demo/src/voriv32/probe.exe"
package="$demo/atl24240415.exe"
"$pack" build --installer "$exe" --out "$package" "$demo/src"
"$pack" verify "$package" > /dev/null
echo "built $package:"
"$pack" list "$package" | sed 's/^/  /'
echo "script:"
sed 's/\r$//; s/^/  /' "$demo/src/commands"

# Start from a clean machine: no suite folders yet.
c="$WINEPREFIX/drive_c"
rm -rf "$c/Voriv32" "$c/boardscr"

out="$demo/drive.out"
stop="$demo/screenshot.done"
deziza_wine "$drive" install "$(winpath "$package")" atl24240415.exe "$(winpath "$demo/package")" \
  --hold-until "$(winpath "$stop")" >"$out" 2>"$demo/drive.err" &
drive_pid=$!

# Up to ten minutes, for a loaded machine.
for _ in $(seq 1 6000); do
  grep -q '^ready:' "$out" 2>/dev/null && break
  kill -0 "$drive_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^ready:' "$out"; then
  cat "$demo/drive.err" >&2
  touch "$stop"
  wait "$drive_pid" || true
  echo "demo: the run did not end" >&2
  exit 1
fi

/usr/bin/import -display "$DISPLAY" -window root -crop 640x400+0+0 +repage "$demo/dialog.png"
touch "$stop"
rc=0
wait "$drive_pid" || rc=$?

echo
echo "headline: $(sed -n 's/^headline: //p' "$out" | utf8)"
echo "progress panel after the run (install button $(sed -n 's/^install: //p' "$out")):"
# The driver shows CR LF as \r\n; convert first, so no trail byte is taken for a backslash.
sed -n 's/^panel: //p' "$out" | utf8 | sed 's/\\r\\n/\n/g' | sed 's/^/  | /'
echo
if grep -q '^box: ' "$out"; then
  echo "message box: $(sed -n 's/^box: //p' "$out" | utf8)"
fi
echo "C:/Voriv32/pgm/LAY:"
ls -l "$c/Voriv32/pgm/LAY" 2>/dev/null | tail -n +2 | sed 's/^/  /' || echo "  (missing)"
if [ -f "$c/Voriv32/pgm/LAY/probe.log" ]; then
  echo "probe.exe was started as: $(tr -d '\r' < "$c/Voriv32/pgm/LAY/probe.log" | utf8)"
fi
echo "history log C:/Voriv32/pgm/Voriv32Update.log:"
if [ -f "$c/Voriv32/pgm/Voriv32Update.log" ]; then
  utf8 < "$c/Voriv32/pgm/Voriv32Update.log" | tr -d '\r' | sed 's/^/  /'
else
  echo "  (no log)"
fi
records="$c/Voriv32/pgm/Voriv32UpdateRuns"
record=$(ls "$records"/*-atl24240415.txt 2>/dev/null | tail -n 1 || true)
if [ -n "$record" ]; then
  echo "run record C:/Voriv32/pgm/Voriv32UpdateRuns/$(basename "$record") ($(wc -c < "$record") bytes, the panel's text in code page 932)"
else
  echo "run record: (none in C:/Voriv32/pgm/Voriv32UpdateRuns)"
fi
temp=$(wine64 cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
temp_unix=$(wine64 winepath -u "$temp" 2>/dev/null || true)
if [ -n "$temp_unix" ]; then
  left=$(cd "$temp_unix" && ls -d Duverev temp.lzh 2>/dev/null || true)
  echo "left in the temporary folder: ${left:-nothing of the run}"
fi
echo "Under Wine, EnableEUDC answers FALSE, so both eudc lines report their failure line, and the"
echo "run ends with the count of its two failures."
echo "screenshot: $demo/dialog.png"
if [ "$rc" != 0 ]; then
  cat "$demo/drive.err" >&2
  echo "demo: closing the dialog failed" >&2
  exit 1
fi
if [ "${DEZIZA_DEMO_CHECK:-}" = 1 ]; then
  sed -n 's/^panel: //p' "$out" | utf8 | grep -q '処理が完了しました' ||
    { echo "demo: the run did not complete" >&2; exit 1; }
  for f in "$root"/samples/atl24240415/voriv32/*; do
    name=$(basename "$f")
    cmp -s "$f" "$c/Voriv32/pgm/LAY/$name" || { echo "demo: $name was not placed" >&2; exit 1; }
  done
  # The record holds the panel's text as the dialog showed it at the end.
  [ -n "$record" ] && sed -n 's/^panel: //p' "$out" | utf8 | sed 's/\\r\\n/\n/g' |
    cmp -s - <(utf8 < "$record" | tr -d '\r' | awk 1) ||
    { echo "demo: the run's record is missing or differs from the panel" >&2; exit 1; }
  echo "demo: the run completed, placed every file of the sample and left its record"
fi
