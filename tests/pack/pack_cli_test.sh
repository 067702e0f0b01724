#!/usr/bin/env bash
# deziza-pack from the command line: build -> list -> verify -> extract round
# trips, the archive region checked by independent LHA readers, and bad input.
#
# usage: pack_cli_test.sh WORKDIR TOOL [RUNNER...]
# TOOL runs through RUNNER (e.g. scripts/wine-run); every path handed to the
# tool is relative to WORKDIR, so the same test serves Linux and Windows builds.
set -uo pipefail
work=$1; tool=$2; shift 2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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
printf 'cd voriv32/LAY\r\ndir %%voriv32/LAY\r\nmove a.lay\r\ncd ../..\r\nrd voriv32/LAY\r\n' > src/commands
printf 'layout\r\n' > src/voriv32/LAY/a.lay
head -c 200000 /dev/urandom > src/voriv32/random.bin
for i in $(seq 1 3000); do echo "line $i of the table"; done > src/更新/表示/ソフト.csv
: > src/更新/empty.txt
# Stand-ins: an MZ header pointing at a PE signature and a file header
# (machine, characteristics), then noise.  pe MACHINE CHARACTERISTICS NOISE
pe() { printf 'MZ'; head -c 58 /dev/zero; printf '\x40\0\0\0PE\0\0'"$1"'\0\0'; head -c 12 /dev/zero
       printf '\0\0'"$2"; head -c "$3" /dev/urandom; }
pe '\x4c\x01' '\x02\x01' 4008 > installer.exe     # an x86 program
pe '\x4c\x01' '\x02\x21' 912 > unlha.dll          # an x86 DLL, 1000 bytes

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
japanese_script='exec 表示.exe\r\ncd voriv32/LAY\r\ndir %%voriv32/LAY\r\nmove a.lay\r\ncd ../..\r\n'
printf "$japanese_script" > src/commands
pack build --installer installer.exe --out pkg-sjis.exe src || fail "build with a Japanese script"
pack extract pkg-sjis.exe out-sjis > /dev/null || fail "extract with a Japanese script"
# extract writes it in UTF-8 again (for editors); deziza-lha shows the stored bytes.
cmp -s out-sjis/commands <(printf "$japanese_script") || fail "extract does not write the script in UTF-8"
if [ -n "${DEZIZA_LHA:-}" ]; then
  rm -rf stored-sjis && "$DEZIZA_LHA" x pkg-sjis.exe stored-sjis > /dev/null
  cmp -s stored-sjis/commands <(printf "$japanese_script" | iconv -f UTF-8 -t CP932) || fail "script not in CP932"
fi

# extract -> build gives the same package: Japanese names, nested folders,
# folder and file times, the script (UTF-8 on disk, CP932 inside).
rm -rf again && mkdir -p again/src/更新/表示/深い again/src/voriv32/LAY
printf 'cd 更新/表示\r\ndir %%voriv32/LAY\r\nmove 予定表.csv\r\ncd ../..\r\n' > again/src/commands
echo table > again/src/更新/表示/予定表.csv && echo deep > again/src/更新/表示/深い/a.txt
head -c 5000 /dev/urandom > again/src/voriv32/LAY/b.bin
touch -d '2020-01-02 03:04:06' again/src/更新/表示/深い && touch -d '2021-05-06 07:08:10' again/src/更新 again/src/voriv32
pack build --installer installer.exe --out again/first.exe again/src > /dev/null 2>&1 || fail "round trip: build"
pack extract again/first.exe again/out > /dev/null || fail "round trip: extract"
pack build --installer installer.exe --out again/second.exe again/out > /dev/null 2>&1 || fail "round trip: build again"
cmp -s again/first.exe again/second.exe || fail "extract -> build does not give the same package"
# plan --json is UTF-8 whatever the console's code page (read unconverted).
"${runner[@]}" "$tool" plan --json again/first.exe > plan.json 2> err.txt || fail "plan --json: $(cat err.txt)"
python3 - plan.json <<'PY' || fail "plan --json is not JSON in UTF-8: $(head -c 300 plan.json)"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1], 'rb').read().decode('utf-8').splitlines()]
assert lines[0]['text'] == 'cd 更新/表示', lines[0]
assert any('予定表.csv' in line.get('file', '') for line in lines), lines
PY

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
  PYTHONPATH="$here" python3 - installer.exe dos.exe <<'PY'
import struct, sys
from lha_level0 import level0
# 2024-04-15 10:20:30
dos = ((2024 - 1980) << 25) | (4 << 21) | (15 << 16) | (10 << 11) | (20 << 5) | (30 // 2)
exe = open(sys.argv[1], 'rb').read()
archive = level0(b'-lh0-', b'commands', b'x\r\n', dos) + b'\0'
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
mkdir -p emoji && printf 'x\r\n' > emoji/commands && echo x > "emoji/smile-😀.txt"
expect_error 1 "code page 932" build --installer installer.exe --out bad.exe emoji
mkdir -p badscript && printf 'exec \xf0\x9f\x98\x80\r\n' > badscript/commands
expect_error 1 "line 1" build --installer installer.exe --out bad.exe badscript
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  mkdir -p dangling && printf 'x\r\n' > dangling/commands && ln -sf /nonexistent dangling/gone.txt
  expect_error 1 "gone.txt" build --installer installer.exe --out bad.exe dangling
fi
# Each message names the fault and its reason.
mkdir -p outdir utf16 astral && printf 'cd x\r\n' | iconv -f UTF-8 -t UTF-16 > utf16/commands
printf 'cd a\r\nmove 表\xf0\xa0\xae\xb7.txt\r\n' > astral/commands
while IFS='|' read -r pattern args; do
  eval "expect_error 1 \"\$pattern\" $args"
done <<'CASES'
outdir: is a folder, not a package file|verify outdir
missing-src: no such file or folder|build --installer installer.exe --out bad.exe missing-src
installer.exe: not a folder|build --installer installer.exe --out bad.exe installer.exe
outdir: is a folder, not an installer program|build --installer outdir --out bad.exe src
commands: the script is UTF-16 (Notepad's "Unicode"); save it as UTF-8|build --installer installer.exe --out bad.exe utf16
line 2 cannot be written in code page 932 (Shift_JIS): U+20BB7|build --installer installer.exe --out bad.exe astral
CASES
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  expect_error 1 "/dev/null: is a device, not a package file" verify /dev/null
  mkdir -p colon && printf 'x\r\n' > colon/commands && echo x > colon/a:b.txt
  expect_error 1 "colon/a:b.txt: ':' cannot be in a Windows name (Windows reads it as a drive" build --installer installer.exe --out bad.exe colon
  mkdir -p astralname && printf 'x\r\n' > astralname/commands && echo x > astralname/𠮷.txt
  expect_error 1 "U+20BB7 \"𠮷\"; rename it" build --installer installer.exe --out bad.exe astralname
fi
expect_error 2 "--help" build --out bad.exe src
expect_error 2 "--help" frobnicate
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
# Names Windows cannot hold, or that fold to one file there, are refused by
# build (naming both) and by verify.
name_case() {  # name_case PATTERN FILE...
  local pattern=$1; shift
  rm -rf names && mkdir -p names && printf 'x\r\n' > names/commands
  for f in "$@"; do mkdir -p "names/$(dirname "$f")"; echo "$f" > "names/$f"; done
  expect_error 1 "$pattern" build --installer installer.exe --out bad.exe names
}
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then  # such names cannot be made on Windows
  name_case "a.txt" A.txt a.txt
  name_case "～.txt" '〜.txt' '～.txt'
  name_case "same name" 'dir/x−1.txt' 'dir/x－1.txt'
  name_case "cannot be in" 'what?.txt'
  name_case "cannot be in" 'pipe|.txt'
  name_case "cannot be in" 'star*.txt'
  name_case "control" "$(printf 'tab\tname.txt')"
  name_case "device" 'COM0.txt'
  name_case "device" 'sub/lpt0'
  name_case "bytes long" "$(printf 'd%.0s' $(seq 1 130))/$(printf 'f%.0s' $(seq 1 140))"
  # A long path that only passes MAX_PATH under a temporary folder: a warning.
  long="$(printf 'd%.0s' $(seq 1 100))/$(printf 'f%.0s' $(seq 1 120))"
  rm -rf names && mkdir -p names && printf 'cd %s\r\ndir C:/x\r\nmove %s\r\n' "${long%/*}" "${long#*/}" > names/commands
  mkdir -p "names/$(dirname "$long")" && echo x > "names/$long"
  pack build --installer installer.exe --out long.exe names > /dev/null 2> err.txt || fail "long path: $(cat err.txt)"
  grep -q "warning" err.txt || fail "long path: no warning"
  # verify applies the same rules to a package built by another archiver.
  if [ -n "${DEZIZA_LHA:-}" ]; then
    rm -rf clash && mkdir clash && printf 'x\r\n' > clash/commands && echo 1 > clash/A.txt && echo 2 > clash/a.txt
    (cd clash && "$DEZIZA_LHA" c ../clash.lzh commands A.txt a.txt > /dev/null) || fail "deziza-lha c clash"
    python3 - installer.exe clash.lzh clash.exe <<'PY'
import struct, sys
exe = open(sys.argv[1], 'rb').read(); lzh = open(sys.argv[2], 'rb').read()
open(sys.argv[3], 'wb').write(exe + lzh + struct.pack('<iii', len(exe), len(lzh), 0) + b'packed\0')
PY
    expect_error 1 "same name" verify clash.exe
    rm -rf out-clash && expect_error 1 "same name" extract clash.exe out-clash
    [ -e out-clash/a.txt ] && fail "extract wrote a case-folded pair"
  fi
fi

# The installer must be a program and not a package; an empty library is an error.
printf 'just text\r\n' > text.exe
expect_error 1 "not a Windows program" build --installer text.exe --out bad.exe src
: > empty.exe
expect_error 1 "not a Windows program" build --installer empty.exe --out bad.exe src
expect_error 1 "already a package" build --installer pkg-plain.exe --out bad.exe src
# The library is loaded by the installer: only a DLL for its machine is taken.
: > empty.dll
pe '\x64\x86' '\x02\x21' 100 > x64.dll
pe '\x4c\x01' '\x02\x01' 100 > program.exe
while IFS='|' read -r library pattern; do
  expect_error 1 "$pattern" build --installer installer.exe --library "$library" --out bad.exe src
done <<'CASES'
empty.dll|empty.dll: the library image is empty
x64.dll|x64.dll: the library is a DLL for x64 (64-bit), the installer a program for x86 (32-bit)
program.exe|program.exe: the library is a Windows program, not a DLL
text.exe|text.exe: the library is not a Windows DLL (no MZ/PE header)
outdir|outdir: is a folder, not a library image
CASES
# The archive region must hold one whole archive: junk after its end, or an
# offset that points into the installer, is damage.
python3 - pkg-plain.exe junk.exe into.exe <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
o, s, l = struct.unpack('<iii', d[-19:-7])
body = d[:-19]
junk = body[:o + s] + b'JUNKJUNK' + body[o + s:]
open(sys.argv[2], 'wb').write(junk + struct.pack('<iii', o, s + 8, l) + b'packed\0')
open(sys.argv[3], 'wb').write(body + struct.pack('<iii', o - 64, s + 64, l) + b'packed\0')
PY
expect_error 1 "after the end of the archive" verify junk.exe
expect_error 1 "after the end of the archive" list junk.exe
expect_error 1 "damaged" verify into.exe
expect_error 1 "damaged" list into.exe
# Trailer numbers past the end of the file.
cp pkg-plain.exe past.exe
printf '\xff\xff\xff\x70' | dd of=past.exe bs=1 seek=$(( $(stat -c %s past.exe) - 15 )) conv=notrunc 2> /dev/null
expect_error 1 "past the end" verify past.exe

pack --version | grep -q '^deziza-pack ' || fail "--version"
# (Through a file: grep -q may close the pipe before a help longer than
# one pipe write is all written, which pipefail would count as a failure.)
pack --help > help-all.txt && grep -q 'verify' help-all.txt || fail "--help"

# Command-line conventions: --help on every command, --opt=value, "--",
# a single-valued option given twice.
for command in build list verify extract; do
  pack $command --help > help.txt || fail "$command --help: exit $?"
  grep -q -i 'usage' help.txt || fail "$command --help prints no usage"
done
rm -rf eq.exe && pack build --installer=installer.exe --out=eq.exe -- src > /dev/null || fail "--opt=value and --"
[ -f eq.exe ] || fail "--opt=value build wrote nothing"
expect_error 2 "installer" build --installer installer.exe --installer installer.exe --out bad.exe src
# --version after a command too; a mistyped option or command is named as
# such (with the closest option); each command's help is its own.
for args in "build --version" "list pkg-plain.exe --version" "plan --version"; do
  pack $args 2> err.txt | grep -q '^deziza-pack ' || fail "$args: no version: $(cat err.txt)"
done
while IFS='|' read -r pattern args; do
  eval "expect_error 2 \"\$pattern\" $args"
done <<'CASES'
unknown option --levle of build (did you mean --level?)|build --levle 3 --installer installer.exe --out bad.exe src
unknown option --threds of build (did you mean --threads?)|build --threds=2 --installer installer.exe --out bad.exe src
unknown option --frobnicate of list|list --frobnicate pkg-plain.exe
unknown command "bogus"; the commands are build, list, verify, plan, extract|bogus
unknown command "merge"|merge --help
no command given; the commands are build|
CASES
pack build --help > help.txt
grep -q 'Links in SRCDIR' help.txt && ! grep -q 'plan prints' help.txt || fail "build --help is not build's own"
pack list --help > help.txt
grep -q 'verify checks' help.txt && ! grep -q 'Links in SRCDIR' help.txt || fail "list --help repeats build's text"
if [ -n "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  # "src\" on a Windows command line reaches the tool as src" : say so.
  expect_error 2 "holds a quote" build --installer installer.exe --out bad.exe 'src"'
fi
if [ -n "${DEZIZA_LHA:-}" ]; then
  "$DEZIZA_LHA" c --help | grep -q '^ *-5 ' || fail "deziza-lha c --help does not show every level"
  "$DEZIZA_LHA" x --help | grep -q 'Links (c)' && fail "deziza-lha x --help shows the text of c"
  "$DEZIZA_LHA" bogus 2> err.txt
  grep -q 'unknown command "bogus"' err.txt || fail "deziza-lha bogus: $(cat err.txt)"
fi

# Outputs: only a new name or a regular file, never inside the source, never
# an input; nothing is replaced.
cp src/commands commands.orig
expect_error 1 "inside" build --installer installer.exe --out src/commands src
cmp -s src/commands commands.orig || fail "--out src/commands changed the script"
expect_error 1 "inside" build --installer installer.exe --out src/pkg.exe src
expect_error 1 "input" build --installer installer.exe --out installer.exe src
cmp -s -n 4096 installer.exe pkg-plain.exe || fail "--out installer.exe changed the installer"
expect_error 1 "input" build --installer installer.exe --library unlha.dll --out unlha.dll src
expect_error 1 "standard output" build --installer installer.exe --out - src
[ -e ./- ] && fail "--out - made a file named -"
expect_error 1 "folder" build --installer installer.exe --out outdir src
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then  # Wine shows FIFOs and links as plain files
  mkfifo fifo.exe && expect_error 1 "FIFO" build --installer installer.exe --out fifo.exe src
  [ -p fifo.exe ] || fail "the FIFO was replaced"
  echo keep > target.txt && ln -sf target.txt link.exe
  expect_error 1 "link" build --installer installer.exe --out link.exe src
  [ -L link.exe ] && [ "$(cat target.txt)" = keep ] || fail "the link or its target was replaced"
fi
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ] && [ -c /dev/full ] && [ -w /dev/full ]; then
  expect_error 1 "device" build --installer installer.exe --out /dev/full src
  [ -c /dev/full ] || fail "/dev/full is no longer a device"
fi
if [ -n "${DEZIZA_LHA:-}" ]; then
  "$DEZIZA_LHA" c src/self.lzh src > /dev/null 2> err.txt && fail "deziza-lha c wrote its archive inside the folder"
  grep -q inside err.txt || fail "deziza-lha c: $(cat err.txt)"
  [ -e src/self.lzh ] || [ -e src/self.lzh.partial ] && fail "deziza-lha c left output inside the folder"
  (cd src && "$DEZIZA_LHA" c ../dot.lzh . > /dev/null) || fail "deziza-lha c ../dot.lzh ."
  "$DEZIZA_LHA" --help > /dev/null || fail "deziza-lha --help: exit $?"
  "$DEZIZA_LHA" --version | grep -q '^deziza-lha ' || fail "deziza-lha --version"
  "$DEZIZA_LHA" c --help > /dev/null || fail "deziza-lha c --help"
  # deziza-lha reads a package's archive, also behind an installer larger
  # than a self-extractor's stub, and calls anything else no archive.
  pe '\x4c\x01' '\x02\x01' 400000 > big-installer.exe
  pack build --installer big-installer.exe --out big-pkg.exe src > /dev/null 2>&1 || fail "build with a large installer"
  for package in pkg-plain.exe big-pkg.exe; do
    "$DEZIZA_LHA" l $package > lha-list.txt 2> err.txt || fail "deziza-lha l $package: $(cat err.txt)"
    [ "$(grep -c . lha-list.txt)" = "$(( $(pack list $package | grep -c '^  -lh') + 1 ))" ] || fail "deziza-lha l $package lists other members than list"
    "$DEZIZA_LHA" t $package > /dev/null 2> err.txt || fail "deziza-lha t $package: $(cat err.txt)"
    rm -rf out-lha-pkg && "$DEZIZA_LHA" x $package out-lha-pkg > /dev/null 2> err.txt || fail "deziza-lha x $package: $(cat err.txt)"
    cmp -s out-lha-pkg/voriv32/random.bin src/voriv32/random.bin || fail "deziza-lha x $package: random.bin differs"
  done
  printf 'root:x:0:0:root:/root:/bin/bash\n' > passwd.txt
  { printf 'noise'; head -c 5000 /dev/urandom; } > noise.bin
  for file in passwd.txt noise.bin installer.exe; do
    "$DEZIZA_LHA" l $file > out.txt 2> err.txt && fail "deziza-lha l $file: exit 0"
    grep -q "^deziza-lha: $file: not an LHA archive" err.txt || fail "deziza-lha l $file: '$(cat err.txt)'"
    [ -s out.txt ] && fail "deziza-lha l $file printed a listing"
  done
  "$DEZIZA_LHA" t outdir 2> err.txt && fail "deziza-lha t of a folder: exit 0"
  grep -q "outdir: is a folder, not an archive" err.txt || fail "deziza-lha t of a folder: '$(cat err.txt)'"
  # Names stored with a leading separator extract below DIR, with one warning;
  # a drive letter or ".." stays refused.
  PYTHONPATH="$here" python3 - lead.lzh evil.lzh <<'PY'
import sys
from lha_level0 import level0
open(sys.argv[1], 'wb').write(level0(b'-lhd-', b'\\subdir\\subdir2\\', b'') +
                              level0(b'-lh0-', b'\\subdir\\subdir2\\hello.txt', b'hello\n') + b'\0')
open(sys.argv[2], 'wb').write(level0(b'-lh0-', b'\\..\\evil.txt', b'x') +
                              level0(b'-lh0-', b'C:\\evil2.txt', b'x') + b'\0')
PY
  rm -rf out-lead && "$DEZIZA_LHA" x lead.lzh out-lead > /dev/null 2> err.txt || fail "deziza-lha x of leading separators: $(cat err.txt)"
  [ "$(cat out-lead/subdir/subdir2/hello.txt 2>/dev/null)" = hello ] || fail "leading separators: hello.txt not below DIR"
  [ "$(grep -c 'leading separators' err.txt)" = 1 ] || fail "leading separators: not one warning: $(cat err.txt)"
  rm -rf out-evil && "$DEZIZA_LHA" x evil.lzh out-evil > /dev/null 2> err.txt && fail "deziza-lha x accepted .. or a drive letter"
  [ -e evil.txt ] || [ -e out-evil/evil.txt ] || [ -e out-evil/evil2.txt ] && fail "an escaping member was written"
fi

# Links: inside the tree followed, leaving it or dangling refused,
# --follow-links for the rest; files and folders alike.
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  rm -rf links && mkdir -p links/real/sub outside
  printf 'cd real/sub\r\ndir C:/x\r\nmove in.txt\r\ncd ../..\r\n' > links/commands
  echo inner > links/real/sub/in.txt && echo outer > outside/out.txt
  ln -s real links/alias && ln -s real/sub/in.txt links/file-alias
  pack build --installer installer.exe --out links.exe links > /dev/null || fail "links inside the tree"
  pack list links.exe > links.txt
  grep -q ' alias/sub/in.txt$' links.txt && grep -q ' file-alias$' links.txt || fail "links inside the tree not followed"
  ln -s ../outside links/out-folder
  expect_error 1 "out-folder" build --installer installer.exe --out bad.exe links
  pack build --follow-links --installer installer.exe --out links2.exe links > /dev/null || fail "--follow-links"
  pack list links2.exe | grep -q ' out-folder/out.txt$' || fail "--follow-links did not pack the folder"
  rm links/out-folder && ln -s ../outside/out.txt links/out-file
  expect_error 1 "out-file" build --installer installer.exe --out bad.exe links
  rm links/out-file && ln -s ../../links links/real/loop
  expect_error 1 "loop" build --installer installer.exe --out bad.exe links
  rm links/real/loop && ln -s nowhere links/dangling
  expect_error 1 "dangling" build --follow-links --installer installer.exe --out bad.exe links
fi

# Extraction stays inside DIR: links already below it (to a file, to a
# folder) are refused, not written through; a hard link keeps its content.
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  rm -rf conf && mkdir -p conf/src/voriv32 && printf 'cd voriv32\r\ndir C:/x\r\nmove rand.bin\r\ncd ..\r\n' > conf/src/commands
  echo packed > conf/src/voriv32/rand.bin && pack build --installer installer.exe --out conf/p.exe conf/src > /dev/null \
    || fail "confinement: build"
  (cd conf/src && "${DEZIZA_LHA:-true}" c ../p.lzh commands voriv32 > /dev/null)
  for tool_name in pack lha; do
    [ $tool_name = lha ] && [ -z "${DEZIZA_LHA:-}" ] && continue
    extract() { if [ $tool_name = pack ]; then pack extract --force conf/p.exe "$1"; else "$DEZIZA_LHA" x conf/p.lzh "$1"; fi; }
    for plant in file-link folder-link hard-link; do
      echo victim > conf/victim && rm -rf conf/d conf/outside && mkdir -p conf/d conf/outside
      case $plant in
        file-link) mkdir conf/d/voriv32 && ln -s ../../victim conf/d/voriv32/rand.bin ;;
        folder-link) ln -s ../outside conf/d/voriv32 ;;
        hard-link) mkdir conf/d/voriv32 && ln conf/victim conf/d/voriv32/rand.bin ;;
      esac
      extract conf/d > /dev/null 2> err.txt
      rc=$?
      [ "$(cat conf/victim)" = victim ] || fail "$tool_name extract, $plant: wrote through to the victim"
      [ -e conf/outside/rand.bin ] && fail "$tool_name extract, $plant: wrote outside DIR"
      if [ $plant = hard-link ]; then
        [ $rc = 0 ] && [ "$(cat conf/d/voriv32/rand.bin)" = packed ] || fail "$tool_name extract, $plant: exit $rc, $(cat err.txt)"
      else
        [ $rc = 1 ] && grep -q 'link' err.txt || fail "$tool_name extract, $plant: exit $rc, '$(cat err.txt)'"
      fi
    done
  done
  # DIR itself may be a link: it is the user's choice.
  rm -rf conf/real conf/alias && mkdir conf/real && ln -s real conf/alias
  pack extract conf/p.exe conf/alias > /dev/null && [ -f conf/real/voriv32/rand.bin ] || fail "extract into a linked DIR"
fi

# An unreadable folder is an error, not a smaller package.
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ] && command -v setpriv > /dev/null && [ "$(id -u)" = 0 ]; then
  rm -rf locked && mkdir -p locked/sub && printf 'x\r\n' > locked/commands && echo a > locked/sub/a.txt
  chmod 000 locked/sub && chmod 777 . && chmod o+r installer.exe
  setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" build --installer installer.exe --out locked.exe locked \
    > /dev/null 2> err.txt
  rc=$?
  [ $rc = 1 ] || fail "unreadable folder: exit $rc"
  grep -q 'sub' err.txt && grep -q -i 'permission' err.txt || fail "unreadable folder: '$(cat err.txt)'"
  [ -e locked.exe ] && fail "unreadable folder: a package was written"
  chmod 755 locked/sub
  # An unreadable package: the system's reason.
  chmod 600 pkg-plain.exe
  setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" verify pkg-plain.exe > /dev/null 2> err.txt
  grep -q 'cannot open pkg-plain.exe: Permission denied' err.txt || fail "verify of an unreadable package: '$(cat err.txt)'"
  chmod 644 pkg-plain.exe
  # An extraction folder that cannot be made gives the system's reason.
  chmod 555 locked
  setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" extract pkg-plain.exe locked/out > /dev/null 2> err.txt
  grep -q -i 'permission' err.txt || fail "extract into an unwritable folder: '$(cat err.txt)'"
  chmod 755 locked
fi

# Levels and threads: --level, --fast and --best make sound packages; the
# bytes do not depend on the number of threads; SOURCE_DATE_EPOCH caps the
# stored times, so a rebuild after touching every file is the same package.
for choice in "--fast" "--level 3" "--best"; do
  rm -f lv.exe && pack build --installer installer.exe --out lv.exe $choice src > /dev/null || fail "build $choice"
  pack verify lv.exe > /dev/null || fail "verify after build $choice"
done
pack build --installer installer.exe --out th1.exe -T 1 src > /dev/null || fail "build -T 1"
pack build --installer installer.exe --out th2.exe --threads 2 src > /dev/null || fail "build --threads 2"
pack build --installer installer.exe --out th4.exe --threads=4 src > /dev/null || fail "build --threads=4"
cmp -s th1.exe th2.exe && cmp -s th1.exe th4.exe || fail "the package depends on the number of threads"
export SOURCE_DATE_EPOCH=1700000000
pack build --installer installer.exe --out sde1.exe src > /dev/null || fail "build with SOURCE_DATE_EPOCH"
find src -exec touch {} +
pack build --installer installer.exe --out sde2.exe src > /dev/null || fail "rebuild with SOURCE_DATE_EPOCH"
cmp -s sde1.exe sde2.exe || fail "touched files change the package despite SOURCE_DATE_EPOCH"
export SOURCE_DATE_EPOCH=yesterday
expect_error 1 "SOURCE_DATE_EPOCH" build --installer installer.exe --out bad.exe src
unset SOURCE_DATE_EPOCH
expect_error 2 "level" build --level 10 --installer installer.exe --out bad.exe src
expect_error 2 "best" build --fast --best --installer installer.exe --out bad.exe src
expect_error 2 "threads" build --threads 0 --installer installer.exe --out bad.exe src

# An interrupted build leaves no partial file and says so in its exit status.
# On Windows that is Ctrl-C, which Wine delivers for SIGINT.
signals="INT TERM"
[ -n "${DEZIZA_WINDOWS_TOOL:-}" ] && signals=INT
rm -rf big && mkdir big && printf 'dir C:/x\r\nmove data.bin\r\n' > big/commands && head -c 60000000 /dev/urandom > big/data.bin
for signal in $signals; do
  rm -f sig.exe sig.exe.partial
  "${runner[@]}" "$tool" build --installer installer.exe --out sig.exe big > /dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do [ -e sig.exe.partial ] && break; sleep 0.05; done
  [ -e sig.exe.partial ] || fail "$signal: no partial file seen"
  kill -$signal $pid; rc=0; wait $pid 2> /dev/null || rc=$?
  # Windows removes a file deleted while open when the process's handles
  # close; under Wine the wineserver closes them a moment after the program
  # has exited, so the file may still be there when wait returns: it has a
  # second to go.
  if [ -n "${DEZIZA_WINDOWS_TOOL:-}" ]; then
    for _ in $(seq 1 20); do [ -e sig.exe.partial ] || break; sleep 0.05; done
  fi
  [ -e sig.exe.partial ] && fail "$signal: sig.exe.partial left behind"
  [ -e sig.exe ] && fail "$signal: sig.exe written"
  [ "$signal" = INT ] && [ $rc != 130 ] && fail "INT: exit status $rc, not 130"
done
rm -rf big

# The script check: errors refuse the build (nothing written) unless --force;
# verify prints the same lines and fails on errors only.  build names the
# script by its path (editors jump to the line), verify the package's
# `commands`.  The run stops at the first empty line: it alone is reported.
rm -rf checked && mkdir -p checked/sub && echo a > checked/sub/a.txt
printf 'cd sub\r\ndir C:/x\r\nmove b.txt\r\nmvoe a.txt\r\n\r\ncd ..\r\n\r\n' > checked/commands
expect_error 1 "2 errors; no package written" build --installer installer.exe --out bad.exe checked
tr -d '\r' < err.txt | sed 's|^checked\\commands:|checked/commands:|' > build-diagnostics.txt
grep -qx 'checked/commands:3: error: move: no file "b.txt" in the archive at this point (in folder "sub"): the installer reports the move as failed' build-diagnostics.txt || fail "build: no error for the missing file: $(cat build-diagnostics.txt)"
grep -qx 'checked/commands:5: error: empty line: the installer stops here' build-diagnostics.txt || fail "build: no error for the empty line"
grep -q 'commands:7:' build-diagnostics.txt && fail "build: a line after the stop reported"
grep -qx 'checked/commands:4: warning: unknown command "mvoe": the installer ignores the line' build-diagnostics.txt || fail "build: no warning for the unknown command"
pack build --force --installer installer.exe --out forced.exe checked > /dev/null 2> err.txt || fail "build --force: exit $?"
[ -f forced.exe ] || fail "build --force wrote nothing"
pack verify forced.exe > /dev/null 2> err.txt && fail "verify of a script with errors: exit 0"
tr -d '\r' < err.txt | grep '^commands' > verify-diagnostics.txt
diff <(sed -n 's|^checked/commands|commands|p' build-diagnostics.txt) verify-diagnostics.txt > /dev/null || fail "verify says other things than build"
printf 'cd sub\r\ndir C:/x\r\nmove a.txt\r\nmvoe a.txt\r\ncd ..\r\n' > checked/commands
pack build --installer installer.exe --out warned.exe checked > /dev/null 2> err.txt || fail "build with warnings only: exit $?"
grep -q 'commands:4: warning: unknown command' err.txt || fail "build: warnings not shown"
pack verify warned.exe > /dev/null 2> err.txt || fail "verify with warnings only: exit $?"
grep -q '^commands:4: warning: unknown command' err.txt || fail "verify: warnings not shown"

# Scripts and names kept in code page 932 (packages made from old packages)
# are stored as they stand; what is neither UTF-8 nor CP932 is refused.
rm -rf sjis out-sjis-tree && mkdir -p "sjis/$(printf '\x83\x5c\x83\x74\x83\x67')"
printf 'cd \x83\x5c\x83\x74\x83\x67\r\ndir C:/x\r\nmove \x95\x57\x8f\x80.ffl\r\nmove \x95\x5c.txt\r\ncd ..\r\nrd \x83\x5c\x83\x74\x83\x67\r\n' > sjis/commands
echo standard > "sjis/$(printf '\x83\x5c\x83\x74\x83\x67/\x95\x57\x8f\x80').ffl"
echo table > "sjis/$(printf '\x83\x5c\x83\x74\x83\x67/\x95\x5c').txt"
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  pack build --installer installer.exe --out sjis.exe sjis > /dev/null 2> err.txt || fail "CP932 script and names: $(cat err.txt)"
  [ -s err.txt ] && fail "CP932 script and names: the check complains: $(cat err.txt)"
  pack list sjis.exe | grep -q 'ソフト/表.txt' || fail "CP932 names not stored as CP932"
  pack extract sjis.exe out-sjis-tree > /dev/null || fail "extract of CP932 names"
  cmp -s out-sjis-tree/commands <(iconv -f CP932 -t UTF-8 sjis/commands) || fail "extract does not write a CP932 script in UTF-8"
  if [ -n "${DEZIZA_LHA:-}" ]; then
    rm -rf stored-sjis && "$DEZIZA_LHA" x sjis.exe stored-sjis > /dev/null
    cmp -s stored-sjis/commands sjis/commands || fail "a CP932 script was not stored as it stands"
  fi
  [ "$(cat out-sjis-tree/ソフト/標準.ffl 2>/dev/null)" = standard ] || fail "CP932 name not extracted as UTF-8"
  mkdir -p neither && printf 'x\r\n' > neither/commands && echo x > "neither/$(printf 'bad\xff').txt"
  expect_error 1 "neither UTF-8 nor code page 932" build --installer installer.exe --out bad.exe neither
fi
mkdir -p neitherscript && printf 'cd a\r\nmove \x81 x\r\n' > neitherscript/commands
expect_error 1 "line 2 is neither UTF-8 nor code page 932" build --installer installer.exe --out bad.exe neitherscript

# A `commands` larger than the check reads (a hostile package may claim
# gigabytes): verify warns and passes it, plan refuses, neither reads it whole.
if [ -n "${DEZIZA_LHA:-}" ]; then
  rm -rf hugescript && mkdir hugescript && head -c $((65 << 20)) /dev/zero | tr '\0' 'x' > hugescript/commands
  (cd hugescript && "$DEZIZA_LHA" c ../huge.lzh commands > /dev/null) || fail "deziza-lha c huge"
  python3 - installer.exe huge.lzh huge.exe <<'PY'
import struct, sys
exe = open(sys.argv[1], 'rb').read(); lzh = open(sys.argv[2], 'rb').read()
open(sys.argv[3], 'wb').write(exe + lzh + struct.pack('<iii', len(exe), len(lzh), 0) + b'packed\0')
PY
  pack verify huge.exe > /dev/null 2> err.txt || fail "verify of a huge script: exit $?"
  grep -q 'not checked' err.txt || fail "verify of a huge script: no warning"
  expect_error 1 "more than plan reads" plan huge.exe
  rm -rf hugescript huge.lzh huge.exe
fi

# What an author gets wrong: a forgotten archive name, output to a full
# disk, a script that places nothing, "." as the folder to pack.  deziza-lha
# runs here as deziza-pack does (through RUNNER on Windows).
lha_tool=${DEZIZA_LHA_TOOL:-${DEZIZA_LHA:-}}
if [ -n "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  lha() { "${runner[@]}" "$lha_tool" "$@" | iconv -f CP932 -t UTF-8 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
else
  lha() { "${runner[@]}" "$lha_tool" "$@"; }
fi
expect_status() {  # expect_status CODE PATTERN COMMAND ARGS...: exit CODE, PATTERN on standard error
  local code=$1 pattern=$2; shift 2
  "$@" > out.txt 2> err.txt
  local rc=$?
  [ $rc = "$code" ] || fail "$*: exit $rc, expected $code ($(head -c 300 err.txt))"
  [ -z "$pattern" ] || grep -q -- "$pattern" err.txt || fail "$*: message '$(head -c 300 err.txt)' lacks '$pattern'"
}
# 1. An existing file is replaced only when it is what the command writes
# (or empty); anything else needs --force, an input is never replaced.
if [ -n "$lha_tool" ]; then
  rm -rf comp && mkdir comp && seq 1 20000 > comp/seq.txt && echo '# read me' > comp/readme.md && : > comp/empty.lzh
  cp comp/seq.txt seq.orig && cp pkg-plain.exe comp/pkg.exe && printf 'x\r\n' > comp/text.exe
  lha c comp/old.lzh comp/readme.md > /dev/null || fail "deziza-lha c comp/old.lzh"
  while IFS='|' read -r code pattern args; do
    eval "expect_status $code \"\$pattern\" $args"
  done <<'CASES'
1|comp/seq.txt: exists and is not an LHA archive; name a new file, or give --force to replace it|lha c comp/seq.txt comp/readme.md
1|is also an input|lha c --force comp/readme.md comp/seq.txt comp/readme.md
1|comp/pkg.exe: exists and is not an LHA archive|lha c comp/pkg.exe comp/readme.md
0||lha c comp/old.lzh comp/readme.md
0||lha c comp/empty.lzh comp/readme.md
1|comp/text.exe: exists and is not a package; name a new file, or give --force|pack build --installer installer.exe --out comp/text.exe src
0||pack build --installer installer.exe --out comp/pkg.exe src
1|no such file or folder|lha c comp/new.lzh comp/nonexist
CASES
  cmp -s comp/seq.txt seq.orig || fail "deziza-lha c replaced the file named first"
  grep -q '^# read me' comp/readme.md || fail "deziza-lha c replaced an input"
  [ "$(head -c 2 comp/text.exe)" = x$'\r' ] || fail "build replaced a file that is no package"
  grep -q '^deziza-lha: comp/nonexist: no such file or folder' err.txt || fail "deziza-lha c of a missing input: $(cat err.txt)"
  expect_status 0 "" lha c --force comp/seq.txt comp/readme.md
  expect_status 0 "" lha t comp/seq.txt
  expect_status 0 "" pack build --force --installer installer.exe --out comp/text.exe src
  expect_status 0 "" pack verify comp/text.exe
fi

# 2. Standard output that cannot be written fails the command, with the
# system's reason, for every command that prints.
if [ -c /dev/full ] && [ -w /dev/full ]; then
  rm -rf full-out full-lha && while IFS='|' read -r args; do
    eval "set -- $args"
    if [ "$1" = lha ]; then
      [ -n "$lha_tool" ] || continue
      shift && set -- "$lha_tool" "$@"
    else
      set -- "$tool" "$@"
    fi
    "${runner[@]}" "$@" > /dev/full 2> err.txt
    rc=$?
    [ $rc = 1 ] || fail "$* > /dev/full: exit $rc"
    grep -q -- "standard output: No space left on device" err.txt || fail "$* > /dev/full: '$(cat err.txt)'"
    [ "$(grep -c 'standard output' err.txt)" = 1 ] || fail "$* > /dev/full: not one message: $(cat err.txt)"
  done <<'CASES'
list pkg-plain.exe
verify pkg-plain.exe
plan pkg-plain.exe
plan --json pkg-plain.exe
extract pkg-plain.exe full-out
--help
--version
list --help
lha l pkg-plain.exe
lha t pkg-plain.exe
lha x pkg-plain.exe full-lha
lha c full.lzh src
lha --help
CASES
  [ -e full.lzh ] || [ -e full.lzh.partial ] && fail "deziza-lha c > /dev/full left its archive"
fi
# A file size limit: with SIGXFSZ ignored the write fails and says so; by
# default the signal ends the command and no partial file stays.
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  rm -rf longplan && mkdir -p longplan/voriv32
  { for i in $(seq 1 300); do printf 'cd voriv32\r\ndir %%voriv32/PLAN%d\r\ncd ..\r\n' "$i"; done
    printf 'cd voriv32\r\nmove a.txt\r\ncd ..\r\nrd voriv32\r\n'; } > longplan/commands
  head -c 50000 /dev/urandom > longplan/voriv32/a.txt
  pack build --installer installer.exe --out longplan.exe longplan > /dev/null 2>&1 || fail "build of a long plan"
  (ulimit -f 10; trap '' XFSZ; exec "$tool" plan --json longplan.exe > cut.json 2> err.txt)
  rc=$?
  [ $rc = 1 ] && grep -q 'standard output: File too large' err.txt || fail "plan --json past ulimit -f: exit $rc, '$(cat err.txt)'"
  rm -f xfsz.exe xfsz.exe.partial
  (ulimit -f 20; exec "$tool" build --installer installer.exe --out xfsz.exe longplan > /dev/null 2>&1)
  rc=$?
  [ $rc -gt 128 ] || fail "build past ulimit -f: exit $rc"
  [ -e xfsz.exe.partial ] || [ -e xfsz.exe ] && fail "build past ulimit -f left its output"
  rm -f xfsz.exe.partial
  (ulimit -f 20; trap '' XFSZ; exec "$tool" build --installer installer.exe --out xfsz.exe longplan > /dev/null 2> err.txt)
  rc=$?
  [ $rc = 1 ] && grep -q 'File too large' err.txt || fail "build past ulimit -f, SIGXFSZ ignored: exit $rc, $(cat err.txt)"
  [ -e xfsz.exe.partial ] || [ -e xfsz.exe ] && fail "build past ulimit -f, SIGXFSZ ignored, left its output"
fi

# 3. A script that places none of the archive's files is an error of the
# check: build refuses it (--force writes it), verify fails.
rm -rf noplace && mkdir noplace && echo a > noplace/a.txt
while IFS='|' read -r script pattern; do
  printf "$script" > noplace/commands
  expect_error 1 "$pattern" build --installer installer.exe --out bad.exe noplace
  grep -q 'no package written' err.txt || fail "no placement: build does not say it wrote nothing: $(cat err.txt)"
  rm -f noplace.exe && pack build --force --installer installer.exe --out noplace.exe noplace > /dev/null 2>&1 || fail "build --force: $script"
  expect_error 1 "$pattern" verify noplace.exe
done <<'CASES'
dir\t%%voriv32\r\nmove a.txt\r\n|error: no line places any of the archive's 1 file
|error: the script is empty, and the archive holds 1 file
exec C:/setup.exe\r\n|error: no line places any
CASES
printf 'dir\t%%voriv32\r\nmove a.txt\r\n' > noplace/commands
pack build --force --installer installer.exe --out bad.exe noplace > /dev/null 2> err.txt
grep -q 'commands:1: warning: a tab' err.txt && grep -q 'commands:2: warning: move before any dir line' err.txt ||
  fail "no placement: the tab and the early move are no warnings: $(cat err.txt)"

# 4. deziza-lha c ARCHIVE . stores the folder's contents, and prints what it stores.
if [ -n "$lha_tool" ]; then
  rm -rf NEW new.lzh && mkdir -p NEW/LAY/newdir && echo n > NEW/LAY/newdir/新規.txt && echo t > NEW/top.txt
  for input in . ./ LAY/.. ; do
    rm -f new.lzh
    (cd NEW && lha c ../new.lzh "$input" > ../added.txt) || fail "deziza-lha c ../new.lzh $input"
    sed -n 's/^a  *//p' added.txt | sort > printed.txt
    lha l new.lzh | awk 'NR > 1 && $NF !~ /\/$/ {print $NF}' | sort > stored.txt
    printf 'LAY/newdir/新規.txt\ntop.txt\n' | cmp -s - stored.txt || fail "c $input stores: $(cat stored.txt)"
    cmp -s printed.txt stored.txt || fail "c $input prints '$(cat printed.txt)', stores '$(cat stored.txt)'"
  done
  (cd NEW && lha c ../new.lzh --force LAY/newdir/新規.txt > ../added.txt) && grep -q '^a  *LAY/newdir/新規.txt$' added.txt ||
    fail "a file's path is not printed as stored: $(cat added.txt)"
fi

# 5. The smaller things an author met.  extract writes only into a new or
# empty folder (--force for any other) and removes what a failure partway
# wrote; deziza-lha names itself, t says what x refuses, x restores folder
# times; names are shown, never sent raw.
rm -rf full-dir && mkdir full-dir && echo mine > full-dir/commands
expect_error 1 "full-dir: is not empty; extract into a new or empty folder, or give --force" extract pkg-plain.exe full-dir
[ "$(cat full-dir/commands)" = mine ] || fail "extract replaced a file of a folder that was not empty"
pack extract --force pkg-plain.exe full-dir > /dev/null && [ -f full-dir/voriv32/random.bin ] || fail "extract --force"
rm -rf empty-dir && mkdir empty-dir && pack extract pkg-plain.exe empty-dir > /dev/null || fail "extract into an empty folder"
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ]; then
  # A write that fails partway (past the file size limit): nothing stays.
  for dir in cut-new cut-empty; do
    rm -rf $dir && [ $dir = cut-empty ] && mkdir $dir
    (ulimit -f 64; trap '' XFSZ; exec "$tool" extract pkg-plain.exe $dir > /dev/null 2> err.txt)
    rc=$?
    [ $rc = 1 ] && grep -q 'File too large' err.txt || fail "extract past ulimit -f into $dir: exit $rc, $(cat err.txt)"
    if [ $dir = cut-new ]; then [ -e $dir ] && fail "extract left the folder it made: $(find $dir | head -3)"
    else [ -z "$(ls -A $dir)" ] || fail "extract left files in the empty folder: $(ls -A $dir)"; fi
  done
fi
if [ -n "$lha_tool" ]; then
  while IFS='|' read -r code pattern args; do
    eval "expect_status $code \"\$pattern\" $args"
  done <<'CASES'
2|deziza-lha: unknown command "q"; the commands are l, t, x, c|lha q x
2|deziza-pack: unknown command "merge"; the commands are build, list, verify, plan, extract, diff|pack merge list
1|^deziza-lha: outdir: is a folder, not an archive|lha t outdir
1|^deziza-lha: nothing.lzh: no such archive|lha l nothing.lzh
CASES
  lha c --help | grep -q 'UINT' && fail "deziza-lha c --help shows CLI11's type names"
fi
if [ -z "${DEZIZA_WINDOWS_TOOL:-}" ] && [ -n "$lha_tool" ]; then
  expect_status 1 "refused" lha t evil.lzh
  grep -q '^OK' out.txt && fail "deziza-lha t says OK for members x refuses: $(cat out.txt)"
  # Folder times: x sets them last, as extract does.
  rm -rf ftime ftime-out && mkdir -p ftime/sub && echo f > ftime/sub/f.txt && touch -d '2020-02-03 04:05:06' ftime/sub
  lha c ftime.lzh ftime > /dev/null && lha x ftime.lzh ftime-out > /dev/null || fail "deziza-lha c/x of folder times"
  [ "$(stat -c %Y ftime-out/ftime/sub)" = "$(stat -c %Y ftime/sub)" ] || fail "deziza-lha x does not restore folder times"
  # Names: said once, in the system's words, bytes that are no character escaped.
  rm -rf odd && mkdir odd && echo x > odd/trail. && printf 'dir C:/x\r\nmove trail.\r\n' > odd/commands
  expect_error 1 'odd/trail.: name "trail." ends in a dot or a space$' build --installer installer.exe --out bad.exe odd
  rm -rf odd && mkdir odd && ln -s me odd/me && printf 'x\r\n' > odd/commands
  expect_error 1 "odd/me: a link that leads back to itself (a loop)" build --installer installer.exe --out bad.exe odd
  # A link named on deziza-lha's command line is told as the walk tells one below a folder.
  rm -f self-link dangling-link links.lzh && ln -s self-link self-link && ln -s nowhere dangling-link
  expect_status 1 "^deziza-lha: self-link: a link that leads back to itself (a loop)" lha c links.lzh self-link
  expect_status 1 "^deziza-lha: dangling-link: a link that leads nowhere" lha c links.lzh dangling-link
  [ -e links.lzh ] && fail "deziza-lha c wrote an archive of a broken link"
  rm -rf odd && mkdir odd && echo x > odd/COMMANDS
  expect_error 1 'odd: no `commands` script in this folder, but "COMMANDS": the script.s name must be `commands` in lower case' \
    build --installer installer.exe --out bad.exe odd
  rm -rf odd && mkdir odd && printf 'x\r\n' > odd/commands && echo x > "odd/$(printf 'esc\033[2Jbad\xff').txt"
  expect_error 1 'odd/esc\\x1B\[2Jbad\\xFF.txt' build --installer installer.exe --out bad.exe odd
  grep -q "$(printf '\033')" err.txt && fail "a control byte of a name reached the terminal"
fi

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all deziza-pack checks passed"
