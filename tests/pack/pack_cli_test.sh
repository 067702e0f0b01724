#!/usr/bin/env bash
# deziza-pack from the command line: build -> list -> verify -> extract round
# trips, the archive region checked by independent LHA readers, and bad input.
#
# usage: pack_cli_test.sh WORKDIR TOOL [RUNNER...]
# TOOL runs through RUNNER (e.g. scripts/wine-run); every path handed to the
# tool is relative to WORKDIR, so the same test serves Linux and Windows builds.
set -uo pipefail
work=$1; tool=$2; shift 2
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
if [ -n "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  # The Windows tool prints in the console code page (932) with CR LF.
  pack() { "${runner[@]}" "$tool" "$@" | iconv -f CP932 -t UTF-8 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
else
  pack() { "${runner[@]}" "$tool" "$@"; }
fi
export LC_ALL=C.UTF-8

# A source tree with Japanese folder names, empty and binary files.
mkdir -p src/voriv32/LAY src/更新/表示 src/empty-folder
printf 'cd voriv32\r\ndir %%voriv32/LAY\r\nmove a.lay\r\ncd ../\r\nrd voriv32\r\n' > src/commands
printf 'layout\r\n' > src/voriv32/LAY/a.lay
head -c 200000 /dev/urandom > src/voriv32/random.bin
for i in $(seq 1 3000); do echo "line $i of the table"; done > src/更新/表示/ソフト.csv
: > src/更新/empty.txt
head -c 4096 /dev/urandom > installer.exe
head -c 1000 /dev/urandom > unlha.dll

# Round trip, with and without a library image.
for variant in plain library; do
  extra=()
  [ $variant = library ] && extra=(--library unlha.dll)
  rm -rf out-$variant pkg-$variant.exe
  pack build --installer installer.exe --out pkg-$variant.exe "${extra[@]}" src || fail "$variant: build"
  [ -f pkg-$variant.exe.partial ] && fail "$variant: partial file left"
  pack list pkg-$variant.exe > list-$variant.txt || fail "$variant: list"
  grep -q 'ソフト.csv' list-$variant.txt || fail "$variant: list does not show the Japanese name"
  grep -q "archive offset 4096" list-$variant.txt || fail "$variant: archive offset is not the installer's length"
  pack verify pkg-$variant.exe > /dev/null || fail "$variant: verify"
  pack extract pkg-$variant.exe out-$variant > /dev/null || fail "$variant: extract"
  diff -r src out-$variant > /dev/null || fail "$variant: extracted tree differs"
  cmp -s -n 4096 installer.exe pkg-$variant.exe || fail "$variant: installer bytes changed"
done
lib_size=$(grep 'library size' list-library.txt | awk '{print $3}')
[ "$lib_size" = 1000 ] || fail "library size is $lib_size"
cmp -s <(tail -c $((1000 + 19)) pkg-library.exe | head -c 1000) unlha.dll || fail "library image not before the trailer"
tail -c 7 pkg-plain.exe | cmp -s - <(printf 'packed\0') || fail "trailer signature"

# The script is converted to CP932 inside the archive.
printf 'exec 表示.exe\r\n' > src/commands
pack build --installer installer.exe --out pkg-sjis.exe src || fail "build with a Japanese script"
pack extract pkg-sjis.exe out-sjis > /dev/null || fail "extract with a Japanese script"
cmp -s out-sjis/commands <(printf 'exec 表示.exe\r\n' | iconv -f UTF-8 -t CP932) || fail "script not in CP932"

# The archive region is a plain LHA archive for other readers.
if [ -z "${DEZIZA_NO_PEERS:-}" ]; then
  read -r offset size < <(python3 - pkg-plain.exe <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
o, s, l = struct.unpack('<iii', d[-19:-7])
print(o, s)
PY
)
  tail -c +$((offset + 1)) pkg-plain.exe | head -c "$size" > region.lzh
  command -v lhasa > /dev/null && { lhasa t region.lzh > /dev/null 2>&1 || fail "lhasa t"; }
  sevenzip=$(command -v 7zz || command -v 7z)
  [ -n "$sevenzip" ] && { "$sevenzip" t region.lzh > /dev/null 2>&1 || fail "7z t"; }
  command -v bsdtar > /dev/null && { bsdtar -tf region.lzh > /dev/null 2>&1 || fail "bsdtar -t"; }
  if command -v lhasa > /dev/null; then
    rm -rf out-lhasa && mkdir out-lhasa
    (cd out-lhasa && lhasa xq ../region.lzh) > /dev/null 2>&1 || fail "lhasa x"
    # lhasa does not convert names: compare against the CP932 names we stored.
    for f in commands voriv32/LAY/a.lay voriv32/random.bin; do
      cmp -s "out-lhasa/$f" "out-plain/$f" || fail "lhasa extracts $f differently"
    done
    cmp -s "out-lhasa/$(printf '更新/表示/ソフト.csv' | iconv -f UTF-8 -t CP932)" "out-plain/更新/表示/ソフト.csv" \
      || fail "lhasa extracts the CP932-named file differently"
  fi
fi

# Times: both tools show a member's time in local time, an MS-DOS time (level
# 0) read as local time; extract sets it the same way.
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ] && [ -n "${DEZIZA_LHA:-}" ]; then
  python3 - installer.exe dos.exe <<'PY'
import struct, sys
def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc
def level0(name, data, dos):
    body = b'-lh0-' + struct.pack('<IIIBB', len(data), len(data), dos, 0x20, 0)
    body += bytes([len(name)]) + name + struct.pack('<H', crc16(data))
    return bytes([len(body), sum(body) & 0xFF]) + body + data
# 2024-04-15 10:20:30
dos = ((2024 - 1980) << 25) | (4 << 21) | (15 << 16) | (10 << 11) | (20 << 5) | (30 // 2)
exe = open(sys.argv[1], 'rb').read()
archive = level0(b'commands', b'x\r\n', dos) + b'\0'
trailer = struct.pack('<iii', len(exe), len(archive), 0) + b'packed\0'
open(sys.argv[2], 'wb').write(exe + archive + trailer)
PY
  tail -c +4097 dos.exe | head -c -19 > dos.lzh
  for zone in UTC Asia/Tokyo America/New_York; do
    TZ=$zone pack list dos.exe | grep -q '2024-04-15 10:20:30  commands' || fail "$zone: list does not show the MS-DOS time as local time"
    TZ=$zone "$DEZIZA_LHA" l dos.lzh | grep -q '2024-04-15 10:20:30' || fail "$zone: deziza-lha l does not show the MS-DOS time as local time"
    # A level-2 member (exact UTC time): the same local time from both tools.
    shown_pack=$(TZ=$zone pack list pkg-plain.exe | grep ' voriv32/LAY/a.lay$' | awk '{print $4, $5}')
    shown_lha=$(TZ=$zone "$DEZIZA_LHA" l region.lzh | grep ' voriv32/LAY/a.lay$' | awk '{print $4, $5}')
    [ -n "$shown_pack" ] && [ "$shown_pack" = "$shown_lha" ] || fail "$zone: list shows '$shown_pack', deziza-lha l '$shown_lha'"
  done
  expected=$(TZ=Asia/Tokyo date -d '2024-04-15 10:20:30' +%s)
  rm -rf out-dos && TZ=Asia/Tokyo pack extract dos.exe out-dos > /dev/null || fail "extract of an MS-DOS time package"
  [ "$(stat -c %Y out-dos/commands 2>/dev/null)" = "$expected" ] || fail "extract does not set the MS-DOS time as local time"
fi

# Bad input: a clear message naming the problem, exit 1 (2 for usage), no output file.
expect_error() {  # expect_error CODE PATTERN ARGS...
  local code=$1 pattern=$2; shift 2
  rm -f bad.exe bad.exe.partial
  pack "$@" > /dev/null 2> err.txt
  local rc=$?
  [ $rc = "$code" ] || fail "$*: exit $rc, expected $code"
  grep -q -- "$pattern" err.txt || fail "$*: message '$(cat err.txt)' lacks '$pattern'"
  [ -e bad.exe ] && fail "$*: output file left behind"
  [ -e bad.exe.partial ] && fail "$*: partial output left behind"
}
mkdir -p noscript && echo x > noscript/file.txt
expect_error 1 "commands" build --installer installer.exe --out bad.exe noscript
expect_error 1 "installer.missing" build --installer installer.missing --out bad.exe src
expect_error 1 "nolib.dll" build --installer installer.exe --out bad.exe --library nolib.dll src
expect_error 1 "missing-src" build --installer installer.exe --out bad.exe missing-src
mkdir -p emoji && printf 'x\r\n' > emoji/commands && echo x > "emoji/smile-😀.txt"
expect_error 1 "code page 932" build --installer installer.exe --out bad.exe emoji
mkdir -p badscript && printf 'exec \xf0\x9f\x98\x80\r\n' > badscript/commands
expect_error 1 "line 1" build --installer installer.exe --out bad.exe badscript
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  mkdir -p dangling && printf 'x\r\n' > dangling/commands && ln -sf /nonexistent dangling/gone.txt
  expect_error 1 "gone.txt" build --installer installer.exe --out bad.exe dangling
fi
expect_error 2 "usage" build --out bad.exe src
expect_error 2 "usage" frobnicate
expect_error 1 "not a package" verify installer.exe
expect_error 1 "no such package" list nothing.exe
# A damaged archive inside a sound trailer: verify and extract refuse it, and
# extract writes nothing.
cp pkg-plain.exe damaged.exe
printf '\xff\xff\xff\xff' | dd of=damaged.exe bs=1 seek=$((4096 + 600)) conv=notrunc 2> /dev/null
expect_error 1 "damaged" verify damaged.exe
rm -rf out-damaged
expect_error 1 "damaged" extract damaged.exe out-damaged
[ -e out-damaged ] && fail "extract of a damaged package wrote something"
# Trailer numbers past the end of the file.
cp pkg-plain.exe past.exe
printf '\xff\xff\xff\x70' | dd of=past.exe bs=1 seek=$(( $(stat -c %s past.exe) - 15 )) conv=notrunc 2> /dev/null
expect_error 1 "past the end" verify past.exe

pack --version | grep -q '^deziza-pack ' || fail "--version"
pack --help | grep -q 'verify' || fail "--help"

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all deziza-pack checks passed"
