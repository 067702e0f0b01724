#!/usr/bin/env bash
# deziza-pack diff from the command line: two release trees -> SRCDIR ->
# build -> plan on both platform classes places exactly the new and changed
# files at their paths and deletes the removed ones (warned about with
# --keep-removed); --undo writes the way back; the inputs build refuses
# refused with build's messages; nothing left behind on a refusal.
#
# usage: diff_cli_test.sh WORKDIR TOOL
set -uo pipefail
work=$1; pack=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
export LC_ALL=C.UTF-8

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pe() { printf 'MZ'; head -c 58 /dev/zero; printf '\x40\0\0\0PE\0\0'"$1"'\0\0'; head -c 12 /dev/zero
       printf '\0\0'"$2"; head -c "$3" /dev/urandom; }
pe '\x4c\x01' '\x02\x01' 4008 > installer.exe

# OLD and NEW: unchanged, changed (same size too), added, removed, a time
# alone changed, nested folders, names whose CP932 form holds 0x5C (表 ソ 能
# 十 予), a top folder sent to %ziviruze, a new empty folder.
mkdir -p old/LAY old/表/能 old/Ziviruze/html old/gone new/LAY/深い new/表/能 new/Ziviruze/html new/新規
echo same > old/same.txt && echo same > new/same.txt
echo abc > old/LAY/a.lay && echo abd > new/LAY/a.lay
echo time > old/time.dat && echo time > new/time.dat && touch -d '2001-02-03' new/time.dat
echo 1 > old/表/能/ソフト.csv && echo 22 > new/表/能/ソフト.csv
echo 十 > old/表/十.txt && echo 十 > new/表/十.txt
echo new > new/LAY/深い/予定.txt
echo new > new/表示.exe
echo old > old/Ziviruze/html/i.html && echo new > new/Ziviruze/html/i.html
echo gone > old/gone/g.txt && echo gone > old/removed.dll
mkdir -p old/empty-gone

expect_placed() {  # expect_placed PLAN.json FILE=DESTINATION...
  python3 - "$@" <<'PY'
import json, sys
plan = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8')]
moved = {}
deleted = set(a[len('del:'):] for a in sys.argv[2:] if a.startswith('del:'))
for line in plan:
    if line.get('command') == 'del':
        assert line['action'] == 'remove', line
        deleted.remove(' or '.join(line['paths']))
    if line.get('command') == 'move':
        assert line['action'] == 'place', line
        assert line['file'] not in moved, line
        moved[line['file']] = ' or '.join(line['destinations'])
expected = dict(a.split('=', 1) for a in sys.argv[2:] if not a.startswith('del:'))
assert not deleted, deleted
if moved != expected:
    print('planned:', moved, '\nexpected:', expected)
    sys.exit(1)
end = plan[-1]
if not end.get('completes') or end.get('current') != '%TEMP%/Duverev':
    print('end:', end); sys.exit(1)
PY
}

"$pack" diff old new --out src --map Ziviruze=%ziviruze > report.txt 2> err.txt || fail "diff: $(cat err.txt)"
# The removed files are deleted by the package; the folders under %voriv32,
# which rd cannot name, stay and are named.
for removed in old/gone old/empty-gone; do
  grep -q "warning: $removed (a folder) is in OLD and not in NEW: .*rd cannot name %voriv32/" err.txt ||
    fail "no warning for $removed: $(cat err.txt)"
done
[ "$(grep -c warning err.txt)" = 2 ] || fail "warnings: $(cat err.txt)"
grep -q $'^dir %voriv32/gone -nmd\r$' src/commands && grep -q $'^del g.txt\r$' src/commands &&
  grep -q $'^del removed.dll\r$' src/commands || fail "no del lines: $(cat src/commands)"
grep -q '^removed  removed.dll (deleted by the package)$' report.txt || fail "report: $(cat report.txt)"
(cd src && find . -type f | sort) > files.txt
printf '%s\n' ./LAY/a.lay ./LAY/深い/予定.txt ./Ziviruze/html/i.html ./commands ./表/能/ソフト.csv ./表示.exe > want.txt
cmp -s files.txt want.txt || fail "SRCDIR holds $(cat files.txt)"
for f in LAY/a.lay LAY/深い/予定.txt Ziviruze/html/i.html 表/能/ソフト.csv 表示.exe; do
  cmp -s "src/$f" "new/$f" || fail "src/$f is not NEW's"
done
[ "$(stat -c %Y src/LAY/a.lay)" = "$(stat -c %Y new/LAY/a.lay)" ] || fail "the file's time is not NEW's"
grep -q $'^dir %voriv32/新規\r$' src/commands || fail "no dir line for the new empty folder"

"$pack" build --installer installer.exe --out pkg.exe src > /dev/null 2> err.txt || fail "build: $(cat err.txt)"
[ -s err.txt ] && fail "build says: $(cat err.txt)"
"$pack" verify pkg.exe > /dev/null 2> err.txt || fail "verify: $(cat err.txt)"
[ -s err.txt ] && fail "verify says: $(cat err.txt)"
for legacy in "" --legacy; do
  root="C:/Voriv32/pgm"; [ -n "$legacy" ] && root='C:/Program Files/$$$'
  "$pack" plan --json $legacy pkg.exe > plan.json || fail "plan $legacy"
  expect_placed plan.json \
    "%TEMP%/Duverev/LAY/a.lay=$root/LAY/a.lay" \
    "%TEMP%/Duverev/LAY/深い/予定.txt=$root/LAY/深い/予定.txt" \
    "%TEMP%/Duverev/Ziviruze/html/i.html=E:/Ziviruze/html/i.html or D:/Ziviruze/html/i.html" \
    "%TEMP%/Duverev/表/能/ソフト.csv=$root/表/能/ソフト.csv" \
    "%TEMP%/Duverev/表示.exe=$root/表示.exe" \
    "del:$root/removed.dll" "del:$root/gone/g.txt" || fail "plan $legacy places other files"
done

# --keep-removed: today's warnings, no del line.
"$pack" diff old new --out keep --map Ziviruze=%ziviruze --keep-removed > /dev/null 2> err.txt || fail "keep: $(cat err.txt)"
for removed in old/removed.dll old/gone/g.txt old/empty-gone; do
  grep -q "warning: $removed .*not in NEW: --keep-removed" err.txt || fail "no warning for $removed: $(cat err.txt)"
done
[ "$(grep -c warning err.txt)" = 3 ] || fail "keep warnings: $(cat err.txt)"
grep -q '^del ' keep/commands && fail "--keep-removed wrote del lines"

# With a root that has a drive, rd removes the dropped folders once empty.
"$pack" diff old new --out rd --root C:/Voriv32/pgm --dry-run > rd.txt 2> err.txt || fail "rd: $(cat err.txt)"
[ -s err.txt ] && fail "rd warns: $(cat err.txt)"
grep -q '^  rd C:/Voriv32/pgm/gone$' rd.txt && grep -q '^  rd C:/Voriv32/pgm/empty-gone$' rd.txt ||
  fail "no rd of the dropped folders: $(cat rd.txt)"

# --undo: the package back from NEW to OLD; both pass build's check.
"$pack" diff old new --out upd --undo undo --map Ziviruze=%ziviruze > undo.txt 2> err.txt || fail "undo: $(cat err.txt)"
(cd undo && find . -type f | sort) > files.txt
printf '%s\n' ./LAY/a.lay ./Ziviruze/html/i.html ./commands ./gone/g.txt ./removed.dll ./表/能/ソフト.csv > want.txt
cmp -s files.txt want.txt || fail "UNDOSRC holds $(cat files.txt)"
for f in LAY/a.lay Ziviruze/html/i.html gone/g.txt removed.dll 表/能/ソフト.csv; do
  cmp -s "undo/$f" "old/$f" || fail "undo/$f is not OLD's"
done
grep -q $'^del 表示.exe\r$' undo/commands && grep -q $'^del 予定.txt\r$' undo/commands &&
  grep -q $'^dir %voriv32/empty-gone\r$' undo/commands || fail "undo script: $(cat undo/commands)"
for d in upd undo; do
  "$pack" build --installer installer.exe --out $d.exe $d > /dev/null 2> err.txt || fail "build $d: $(cat err.txt)"
  [ -s err.txt ] && fail "build $d says: $(cat err.txt)"
done
"$pack" diff old new --out upd2 --undo upd > /dev/null 2> err.txt && fail "--undo into a full folder"
[ -e upd2 ] && fail "a refused --undo left --out behind"

# --dry-run prints the same and writes nothing; --json lists the removed files.
"$pack" diff old new --out dry --map Ziviruze=%ziviruze --dry-run > dry.txt 2> /dev/null || fail "dry run"
[ -e dry ] && fail "dry run wrote its folder"
sed -n '/^commands:$/,/^dry run/p' dry.txt | sed '1d;$d;s/^  //' | tr -d '\r' > dry-script.txt
tr -d '\r' < src/commands | cmp -s - dry-script.txt || fail "the dry run prints another script: $(cat dry.txt)"
"$pack" diff old new --out dry --map Ziviruze=%ziviruze --dry-run --json > dry.json 2> /dev/null || fail "dry run json"
python3 - dry.json <<'PY' || fail "--json: $(cat dry.json)"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8')]
removed = sorted(l['path'] for l in lines if l.get('status') == 'removed')
assert removed == ['empty-gone/', 'gone/g.txt', 'removed.dll'], removed
by_package = {l['path']: l['by_package'] for l in lines if l.get('status') == 'removed'}
assert by_package == {'empty-gone/': False, 'gone/g.txt': True, 'removed.dll': True}, by_package
new = sorted(l['path'] for l in lines if l.get('status') == 'new')
assert new == ['LAY/深い/予定.txt', '表示.exe'], new
assert lines[-1]['written'] is False and lines[-1]['unchanged'] == 3, lines[-1]
PY

# A report that cannot be written fails diff, with the system's reason.
if [ -c /dev/full ] && [ -w /dev/full ]; then
  for args in "--dry-run --json" "--dry-run"; do
    "$pack" diff old new --out dry --map Ziviruze=%ziviruze $args > /dev/full 2> err.txt
    rc=$?
    [ $rc = 1 ] && grep -q 'standard output: No space left on device' err.txt || fail "diff $args > /dev/full: exit $rc, $(cat err.txt)"
  done
fi

# What build refuses in a tree, diff refuses with the same message (the
# last line of each: build goes on to say nothing else).
same_refusal() {  # same_refusal NAME SETUP...
  local name=$1; shift
  rm -rf bad && mkdir -p bad && : > bad/commands && (cd bad && eval "$*")
  "$pack" build --installer installer.exe --out bad.exe bad > /dev/null 2> build-err.txt && fail "$name: build took it"
  "$pack" diff old bad --out bad-src --dry-run > /dev/null 2> diff-err.txt && fail "$name: diff --dry-run took it"
  [ -e bad-src ] && fail "$name: diff wrote bad-src"
  cmp -s <(tail -n 1 build-err.txt) <(tail -n 1 diff-err.txt) ||
    fail "$name: build says '$(tail -n 1 build-err.txt)', diff '$(tail -n 1 diff-err.txt)'"
}
same_refusal colon 'echo x > a:b.txt'
same_refusal astral 'echo x > 𠮷.txt'
same_refusal device 'echo x > COM0.txt'
same_refusal fold 'echo x > A.txt; echo y > a.txt'
same_refusal "trailing dot" 'echo x > "a."'
same_refusal "link out" 'ln -s ../installer.exe out.exe'
same_refusal dangling 'ln -s /nonexistent gone.txt'
same_refusal fifo 'mkfifo pipe'

# diff's own refusals: a clear message, exit 1, nothing written.
expect_error() {  # expect_error PATTERN ARGS...
  local pattern=$1; shift
  rm -rf out
  "$pack" diff "$@" > /dev/null 2> err.txt
  local rc=$?
  [ $rc = 1 ] || fail "$*: exit $rc"
  grep -q -- "$pattern" err.txt || fail "$*: message '$(cat err.txt)' lacks '$pattern'"
  [ -e out ] && [ -n "$(ls -A out)" ] && fail "$*: out holds something"
}
mkdir -p spaced/sub && echo x > "spaced/a b.txt"
expect_error 'a space in the name "a b.txt"' old spaced --out out
mkdir -p withscript && echo x > withscript/commands
expect_error 'take the script' old withscript --out out
mkdir -p typed/LAY && echo x > typed/gone
expect_error 'a file in NEW, a folder in OLD' old typed --out out
expect_error 'nothing to package' old old --out out
expect_error 'has a top folder Nope' old new --out out --map Nope=%ziviruze
expect_error 'takes no sub-folders' old new --out out --root %font/x
expect_error 'sub-folders the installer ignores' old new --out out --map Ziviruze=%font
expect_error 'neither a variable of dir' old new --out out --root relative/folder
expect_error 'a space' old new --out out --map 'Ziviruze=C:/a b'
expect_error 'inside the release tree' old new --out new/src
expect_error 'is not empty' old new --out src
expect_error 'no such file or folder' old missing --out out
expect_error 'not a folder' old installer.exe --out out
mkdir -p emptyout
"$pack" diff old new --out emptyout > /dev/null 2>&1 || fail "an empty SRCDIR is refused"
[ -f emptyout/commands ] || fail "nothing written into the empty SRCDIR"

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all deziza-pack diff checks passed"
