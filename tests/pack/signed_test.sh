#!/usr/bin/env bash
# Signed packages: a package built by deziza-pack around the real installer,
# signed by osslsigncode with a certificate made here (no key material is
# kept), must still be a package for deziza-pack; a lying security entry must
# be refused as damaged.  Leaves the packages in WORKDIR/packages for the
# installer's own test under Wine (app_signed_test).
#
# usage: signed_test.sh WORKDIR TOOL INSTALLER RUNNER...
set -uo pipefail
work=$1; tool=$2; installer=$3; shift 3
runner=("$@")
rm -rf "$work" && mkdir -p "$work/packages" && cd "$work" || exit 1
export LC_ALL=C.UTF-8

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pack() { "${runner[@]}" "$tool" "$@" 2>&1 | iconv -f CP932 -t UTF-8 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
for program in openssl osslsigncode python3; do
  command -v $program > /dev/null || { echo "$program is missing (scripts/setup.sh installs it)"; exit 1; }
done

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=Deziza test signer" \
  > /dev/null 2>&1 || { echo "openssl could not make the test certificate"; exit 1; }
sign() { osslsigncode sign -certs cert.pem -key key.pem "$@" > /dev/null 2>&1; }

# The package the installer test expects: one file placed into its own folder.
mkdir -p src/voriv32
printf 'cd voriv32\r\ndir %%voriv32/SIGNED\r\nmove 署名.txt\r\ncd ../\r\nrd voriv32\r\n' > src/commands
printf 'signed payload\r\n' > src/voriv32/署名.txt
cp "$installer" installer.exe
pack build --installer installer.exe --out packages/unsigned.exe src > /dev/null || fail "build"

sign -in packages/unsigned.exe -out packages/signed.exe || fail "osslsigncode sign"
sign -nest -in packages/signed.exe -out packages/nested.exe || fail "osslsigncode sign -nest"
sign -in packages/signed.exe -out packages/resigned.exe || fail "osslsigncode sign over a signature"

for variant in signed nested resigned; do
  p=packages/$variant.exe
  osslsigncode verify -CAfile cert.pem -in $p > verify-$variant.txt 2>&1 || fail "$variant: osslsigncode verify"
  pack list $p > list-$variant.txt || fail "$variant: list"
  table=$(python3 -c 'import sys,struct
d=open(sys.argv[1],"rb").read(); e=struct.unpack_from("<I",d,0x3C)[0]; o=e+24
m=struct.unpack_from("<H",d,o)[0]; print(struct.unpack_from("<II",d,o+(96 if m==0x10b else 112)+32)[1])' $p)
  grep -qx "signed         yes (certificate table $table bytes)" list-$variant.txt ||
    fail "$variant: list does not show the table of $table bytes: $(grep signed list-$variant.txt)"
  grep -q '署名.txt' list-$variant.txt || fail "$variant: list shows no members"
  pack verify $p > verify-pack-$variant.txt || fail "$variant: verify: $(cat verify-pack-$variant.txt)"
  grep -q '^signed         yes' verify-pack-$variant.txt || fail "$variant: verify does not say signed"
  pack extract $p out-$variant > /dev/null || fail "$variant: extract"
  diff -r src/voriv32 out-$variant/voriv32 > /dev/null || fail "$variant: extracted tree differs"
  # The package's own bytes are untouched up to the trailer (the installer's
  # checksum and security entry in its headers aside).
  size=$(stat -c %s packages/unsigned.exe)
  cmp -s <(tail -c +1025 packages/unsigned.exe) <(head -c $size $p | tail -c +1025) ||
    fail "$variant: archive or trailer moved"
done
pack list packages/unsigned.exe | grep -qx 'signed         no' || fail "unsigned: list does not say unsigned"

# An installer signed before packing (a build that signs every program it
# makes): build leaves its signature out and says so, the package is unsigned
# and is signed afterwards as usual.
sign -in installer.exe -out installer-signed.exe || fail "osslsigncode sign the installer"
out=$(pack build --installer installer-signed.exe --out packages/presigned.exe src) || fail "build with a signed installer: $out"
grep -q 'installer-signed.exe is signed: its signature is left out of the package' <<< "$out" ||
  fail "build does not say that it left the installer's signature out: $out"
pack verify packages/presigned.exe > verify-presigned.txt || fail "presigned: verify: $(cat verify-presigned.txt)"
grep -qx 'signed         no' verify-presigned.txt || fail "presigned: verify does not say unsigned"
sign -in packages/presigned.exe -out packages/presigned-signed.exe || fail "osslsigncode sign the presigned package"
osslsigncode verify -CAfile cert.pem -in packages/presigned-signed.exe > /dev/null 2>&1 || fail "presigned-signed: osslsigncode verify"
pack verify packages/presigned-signed.exe > verify-presigned-signed.txt || fail "presigned-signed: verify"
grep -q '^signed         yes' verify-presigned-signed.txt || fail "presigned-signed: verify does not say signed"
# A signed package is no installer.
out=$(pack build --installer packages/signed.exe --out nested-package.exe src); rc=$?
[ $rc = 1 ] && grep -q 'is already a package' <<< "$out" || fail "a signed package taken as the installer (exit $rc): $out"
[ ! -e nested-package.exe ] || fail "a package was written around a signed package"
# What a builder that keeps the installer's signature writes: the signed
# installer, the archive, the trailer.  Its security entry names a table
# inside the installer's image; the package is read as the unsigned one.
python3 - installer-signed.exe packages/unsigned.exe packages/concatenated.exe <<'PY'
import struct, sys
installer = open(sys.argv[1], "rb").read()
package = open(sys.argv[2], "rb").read()
offset, size, library = struct.unpack_from("<iii", package, len(package) - 19)
archive = package[offset:offset + size + library]
trailer = struct.pack("<iii", len(installer), size, library) + b"packed\0"
open(sys.argv[3], "wb").write(installer + archive + trailer)
PY
pack verify packages/concatenated.exe > verify-concatenated.txt || fail "concatenated: verify: $(cat verify-concatenated.txt)"
grep -qx 'signed         no' verify-concatenated.txt || fail "concatenated: verify does not say unsigned"

# Lying security entries.  patch FILE OUT OFFSET_DELTA SIZE_DELTA [APPEND]
patch() {
  python3 - "$@" <<'PY'
import struct, sys
src, out, doff, dsize = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
append = sys.argv[5].encode() if len(sys.argv) > 5 else b""
d = bytearray(open(src, "rb").read())
e = struct.unpack_from("<I", d, 0x3C)[0]; o = e + 24
m = struct.unpack_from("<H", d, o)[0]
at = o + (96 if m == 0x10B else 112) + 32
off, size = struct.unpack_from("<II", d, at)
struct.pack_into("<II", d, at, off + doff, size + dsize)
open(out, "wb").write(bytes(d) + append)
PY
}
patch packages/signed.exe packages/size-too-large.exe 0 8
patch packages/signed.exe packages/size-too-small.exe 0 -8
patch packages/signed.exe packages/outside.exe 4096 0
patch packages/signed.exe packages/overlaps.exe -64 64
patch packages/signed.exe packages/appended.exe 0 0 "after signing"
patch packages/unsigned.exe packages/claims-trailer.exe $(( $(stat -c %s packages/unsigned.exe) - 19 )) 19
for variant in size-too-large size-too-small outside overlaps appended claims-trailer; do
  for command in list verify; do
    out=$(pack $command packages/$variant.exe); rc=$?
    [ $rc = 1 ] || fail "$variant: $command exits $rc"
    grep -q 'damaged package: .*\(certificate table\|security entry\)' <<< "$out" || fail "$variant: $command says: $out"
  done
done

# A signed installer whose security entry lies is refused before anything is written.
patch installer-signed.exe installer-lying.exe 0 -8
out=$(pack build --installer installer-lying.exe --out lying-package.exe src); rc=$?
[ $rc = 1 ] && grep -q "the installer's signature is damaged (the certificate table" <<< "$out" ||
  fail "an installer with a lying security entry (exit $rc): $out"
[ ! -e lying-package.exe ] || fail "a package was written around an installer with a lying security entry"

[ $failures = 0 ] && echo "all signed-package checks passed"
exit $((failures > 0))
