#!/usr/bin/env bash
# dist.sh [OUTDIR]: the release archives of this checkout, in OUTDIR
# (default build/dist):
#   deziza-VERSION-windows-x86.zip   Deziza.exe, deziza-pack.exe, deziza-lha.exe
#                                    (32-bit: Windows XP to 11), README.md,
#                                    PACKAGING.txt
#   deziza-VERSION-linux-x86_64.tar.gz  deziza-pack, deziza-lha, the same texts
#   SHA256SUMS
# The same sources give the same bytes in any folder and on every run: the
# programs are built without time stamps or build paths, and the archives
# hold their entries in name order with the time of the last commit
# (SOURCE_DATE_EPOCH when set).  Needs what scripts/setup.sh installs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=$(nproc)

version=$(sed -n 's/^project(Deziza VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "dist: no version in CMakeLists.txt" >&2; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH

# build DIR "TARGETS" [cmake options...]: release flags, no tests.
build() {
  local dir=$1 targets=$2
  shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDEZIZA_TESTS=OFF -DDEZIZA_RELEASE=ON "$@" >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$jobs" --target $targets
}
echo "dist: building the 32-bit Windows programs"
build "$out/build/windows-x86" "deziza deziza-pack deziza-lha" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"
echo "dist: building the Linux tools"
build "$out/build/linux" "deziza-pack deziza-lha" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++

stage="$out/stage"
rm -rf "$stage"
win="$stage/deziza-$version-windows-x86"
lin="$stage/deziza-$version-linux-x86_64"
mkdir -p "$win" "$lin"
cp "$out/build/windows-x86/app/Deziza.exe" "$win/Deziza.exe"
cp "$out/build/windows-x86/tools/deziza-pack/deziza-pack.exe" "$out/build/windows-x86/tools/deziza-lha/deziza-lha.exe" "$win/"
cp "$out/build/linux/tools/deziza-pack/deziza-pack" "$out/build/linux/tools/deziza-lha/deziza-lha" "$lin/"
for d in "$win" "$lin"; do
  cp "$root/README.md" "$d/README.md"
  sed "s/VERSION/$version/" "$root/scripts/dist/PACKAGING.txt" > "$d/PACKAGING.txt"
done

python3 - "$stage" "$out" "$version" "$SOURCE_DATE_EPOCH" <<'PY'
import gzip, io, os, sys, tarfile, time, zipfile
stage, out, version, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])

def entries(folder):
    for name in sorted(os.listdir(os.path.join(stage, folder))):
        path = os.path.join(stage, folder, name)
        executable = name.endswith(".exe") or os.access(path, os.X_OK)
        yield folder + "/" + name, path, 0o755 if executable else 0o644

stamp = time.gmtime(max(epoch, 315532800))[:6]   # zip times start in 1980
folder = f"deziza-{version}-windows-x86"
with zipfile.ZipFile(os.path.join(out, folder + ".zip"), "w") as z:
    for name, path, mode in entries(folder):
        info = zipfile.ZipInfo(name, stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 3
        info.external_attr = (0o100000 | mode) << 16
        with open(path, "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)

folder = f"deziza-{version}-linux-x86_64"
raw = io.BytesIO()
with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as t:
    for name, path, mode in entries(folder):
        info = tarfile.TarInfo(name)
        info.size, info.mode, info.mtime = os.path.getsize(path), mode, epoch
        info.uid = info.gid = 0
        info.uname = info.gname = ""
        with open(path, "rb") as f:
            t.addfile(info, f)
with open(os.path.join(out, folder + ".tar.gz"), "wb") as f:
    with gzip.GzipFile(filename="", fileobj=f, mode="wb", mtime=0, compresslevel=9) as g:
        g.write(raw.getvalue())
PY
( cd "$out" && sha256sum "deziza-$version-windows-x86.zip" "deziza-$version-linux-x86_64.tar.gz" > SHA256SUMS )
echo "dist: $out/deziza-$version-windows-x86.zip"
echo "dist: $out/deziza-$version-linux-x86_64.tar.gz"
sed 's/^/dist: /' "$out/SHA256SUMS"
