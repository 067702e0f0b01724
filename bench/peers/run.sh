#!/usr/bin/env bash
# Peers benchmark: the installers an author would pick instead of Deziza,
# built from Debian's packages over the tree of the package benchmark
# (bench/package/make_tree.py: 3,000 files, about 100 MiB), each installed
# silently into the same Wine prefix beside Deziza's press of the same files:
#
#   Deziza        a package whose script places every file (a dir line per
#                 folder, a move per file; each file and folder is granted to
#                 Everyone), pressed in the real dialog; press -> done
#   NSIS lzma     makensis 3 with its amd64-unicode stub: Target amd64-unicode,
#                 SetCompressor /SOLID lzma, SilentInstall silent, File /r;
#                 wall time of `PROGRAM /S`
#   NSIS zlib     the same with SetCompressor zlib
#   MSI           wixl (msitools): its MSZIP cabinet inside the package, one
#                 component a file; wall time of `msiexec /i PKG /qn`
#
# The wall times of NSIS and msiexec include the start of a Wine program,
# printed on its own for reference.  After every install the placed tree is
# compared with the source, byte for byte.  wixl cannot store names outside
# its database's code page (it drops them): the MSI's copy of the tree has
# its three Japanese folder names spelled in ASCII, the files are the same.
#
# usage: bench/peers/run.sh [RUNS]   (needs the native and windows builds;
#        installs Debian's nsis and wixl when they are missing, which takes root)
# The last lines (results.txt) are "key MiB seconds" rows for bench/all.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
runs=${1:-3}
if ! command -v makensis > /dev/null || ! command -v wixl > /dev/null; then
  echo "installing Debian's nsis and wixl for this benchmark..."
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends nsis wixl > /dev/null
fi
if [ -z "${DEZIZA_BENCH_INSIDE:-}" ]; then
  DEZIZA_BENCH_INSIDE=1 exec "$root/scripts/session.sh" "$0" "$@"
fi
. "$root/scripts/wine-env.sh"
pack=$root/build/native/tools/deziza-pack/deziza-pack
exe=$root/build/windows/app/Deziza.exe
drive=$root/build/windows/tests/driver/deziza-drive.exe
tree=$root/bench/out/package/tree
work=$root/bench/out/peers
mkdir -p "$work"
cd "$work"

if [ ! -f "$tree/commands" ]; then
  echo "making the source tree of the package benchmark (3000 files, 100 MiB)..."
  rm -rf "$tree"
  python3 "$root/bench/package/make_tree.py" "$tree" 3000 100
fi

deziza_wine_exports
drive_c=$(wine64 winepath -u 'C:\' 2>/dev/null)
dest_win='C:\deziza-bench-peers'
dest_unix=${drive_c%/}/deziza-bench-peers
winpath() { printf 'Z:%s' "${1//\//\\}"; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mib() { awk -v b="$(stat -c %s "$1")" 'BEGIN {printf "%.2f", b / 1048576}'; }
now() { date +%s.%N; }
# placed NAME SOURCE: fails unless the install of NAME placed SOURCE exactly.
placed() {
  diff -r "$2" "$dest_unix/$1" > /dev/null || { echo "$1: the placed tree differs from its source" >&2; return 1; }
}

# The installed files: the tree without its script.  The MSI's copy spells
# the folder names in ASCII (n + their code page 932 bytes in hex).
rm -rf src msi-src press-tree
cp -al "$tree" src && rm src/commands
python3 - src msi-src <<'PY'
import os, sys
src, out = sys.argv[1:]
def ascii(name):
    return name if name.isascii() else "n" + name.encode("cp932").hex()
for root, dirs, files in os.walk(src):
    rel = os.path.relpath(root, src)
    target = os.path.join(out, *[ascii(p) for p in rel.split(os.sep) if p != "."])
    os.makedirs(target, exist_ok=True)
    for name in files:
        os.link(os.path.join(root, name), os.path.join(target, name))
PY

# Deziza: the press package (bench/package/run.sh builds the same).
cp -al src press-tree
python3 "$root/bench/package/press_script.py" press-tree "${dest_win//\\//}/press" > /dev/null
"$pack" build --force --installer "$exe" --out press.exe press-tree > /dev/null 2>&1

# The peers' packages are built again only when the tree is newer (makensis
# takes minutes for the solid LZMA one).
fresh() { [ -f "$1" ] && [ "$1" -nt "$tree/commands" ]; }

# NSIS, two compressors.
nsis() {
  fresh "nsis-$1.exe" && return
  cat > "nsis-$1.nsi" <<EOF
Target amd64-unicode
SetCompressor $2
SilentInstall silent
RequestExecutionLevel user
Name "Deziza bench"
OutFile "nsis-$1.exe"
InstallDir "$dest_win\\nsis-$1"
Section
  SetOutPath "\$INSTDIR"
  File /r "src/*"
SectionEnd
EOF
  local start
  start=$(now)
  LC_ALL=C.UTF-8 makensis -V1 "nsis-$1.nsi" > /dev/null
  echo "makensis ($1): $(echo "$(now) - $start" | bc) s"
}
nsis lzma "/SOLID lzma"
nsis zlib zlib

# MSI: one component a file, the cabinet inside the package.
python3 - msi-src "$dest_win" > msi.wxs <<'PY'
import os, sys, uuid
src = sys.argv[1]
space = uuid.UUID("5f0c7c52-3c1b-4b57-9a59-0c4f3a0b6e21")
guid = lambda key: str(uuid.uuid5(space, key)).upper()
out, components, counter = [], [], [0]
def walk(path, depth):
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        counter[0] += 1
        n = counter[0]
        if os.path.isdir(full):
            out.append('%s<Directory Id="d%d" Name="%s">' % ("  " * depth, n, name))
            walk(full, depth + 1)
            out.append("%s</Directory>" % ("  " * depth))
        else:
            components.append("c%d" % n)
            out.append('%s<Component Id="c%d" Guid="%s"><File Id="f%d" Source="%s" KeyPath="yes"/></Component>'
                       % ("  " * depth, n, guid(full), n, full))
walk(src, 4)
print('<?xml version="1.0" encoding="utf-8"?>')
print('<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">')
print('  <Product Id="%s" Name="Deziza bench" Language="1033" Version="1.0.0" Manufacturer="Deziza bench" '
      'UpgradeCode="%s">' % (guid("product"), guid("upgrade")))
print('    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>')
print('    <Media Id="1" Cabinet="files.cab" EmbedCab="yes"/>')
print('    <Directory Id="TARGETDIR" Name="SourceDir">')
print('      <Directory Id="INSTALLDIR" Name="msi">')
print("\n".join(out))
print("      </Directory>")
print("    </Directory>")
print('    <Feature Id="all" Level="1">')
print("\n".join('      <ComponentRef Id="%s"/>' % c for c in components))
print("    </Feature>")
print("  </Product>")
print("</Wix>")
PY
if ! fresh msi.msi; then
  start=$(now)
  LC_ALL=C.UTF-8 wixl -o msi.msi msi.wxs
  echo "wixl: $(echo "$(now) - $start" | bc) s"
fi

# One install of each kind; each prints its seconds.
install_press() {
  rm -rf "$dest_unix/press" press-start
  deziza_wine "$drive" install "$(winpath "$work/press.exe")" atl24240415.exe "$(winpath "$work/press-start")" \
    --timeout 3600 > press.out
  grep -q '^install: disabled' press.out || { echo "the press did not complete" >&2; return 1; }
  iconv -f CP932 -t UTF-8 press.out | grep -q 'エラー' && { echo "the press reported errors" >&2; return 1; }
  placed press src
  sed -n 's/^press-ms: //p' press.out | awk '{printf "%.3f\n", $1 / 1000}'
}
install_nsis() {
  rm -rf "$dest_unix/nsis-$1"
  local start end
  start=$(now)
  wine64 "nsis-$1.exe" /S
  end=$(now)
  placed "nsis-$1" src
  echo "$end - $start" | bc
}
install_msi() {
  rm -rf "$dest_unix/msi"
  local start end
  start=$(now)
  wine64 msiexec /i "$(winpath "$work/msi.msi")" /qn "INSTALLDIR=$dest_win\\msi"
  end=$(now)
  placed msi msi-src
  echo "$end - $start" | bc
  # Registered as installed: removed, so that the next run installs again.
  wine64 msiexec /x "$(winpath "$work/msi.msi")" /qn
}
wine_start() {
  local start
  start=$(now)
  wine64 cmd /c exit
  echo "$(now) - $start" | bc
}

rm -f results.txt ./*.times
for _ in $(seq "$runs"); do
  install_press >> press.times
  install_nsis lzma >> nsis-lzma.times
  install_nsis zlib >> nsis-zlib.times
  install_msi >> msi.times
  wine_start >> start.times
done
rm -rf "$dest_unix" press-start

row() { printf '%-52s %10s %12s\n' "$1" "$2" "$3"; }
result() {  # KEY LABEL PACKAGE
  local s
  s=$(median < "$1.times")
  row "$2" "$(mib "$3") MiB" "$(printf '%.2f s' "$s")"
  printf '%s %s %.3f\n' "$1" "$(mib "$3")" "$s" >> results.txt
}
echo "source tree: $(du -sb src | cut -f1) bytes in $(find src -type f | wc -l) files; medians of $runs runs"
row "installer" "package" "time"
result press "Deziza (press -> done; grants Everyone)" press.exe
result nsis-lzma "NSIS, SetCompressor /SOLID lzma (silent, wall)" nsis-lzma.exe
result nsis-zlib "NSIS, zlib (silent, wall)" nsis-zlib.exe
result msi "MSI (wixl), msiexec /i ... /qn (wall)" msi.msi
row "a Wine program's start (cmd /c exit; in the walls)" "" "$(printf '%.2f s' "$(median < start.times)")"
printf 'start - %.3f\n' "$(median < start.times)" >> results.txt
rm -rf src msi-src press-tree
