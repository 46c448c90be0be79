#!/usr/bin/env bash
# Makes the Windows release in build/release/: the installer Backup-<version>-setup.exe, the
# portable Backup-<version>-portable.zip (Backup.exe and README.txt) and SHA256SUMS of both.
# Installs the packages it needs first; works on a fresh clone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Backup

build=$root/build/windows
defines=$build/installer/defines.nsh # written by installer/CMakeLists.txt: version, program, icon
version=$(sed -n 's/^!define VERSION "\(.*\)"$/\1/p' "$defines")
[ -n "$version" ] || { echo "release: no version in $defines" >&2; exit 1; }

out=$root/build/release
rm -rf "$out"
mkdir -p "$out"
setup=Backup-$version-setup.exe
portable=Backup-$version-portable.zip

makensis -V2 -DDEFINES="$defines" -DOUTFILE="$out/$setup" installer/Backup.nsi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$build/app/Backup.exe" "$stage/Backup.exe"
# Windows line ends for the readme.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' installer/README.txt >"$stage/README.txt"
(cd "$stage" && zip -q -X "$out/$portable" Backup.exe README.txt)

(cd "$out" && sha256sum "$setup" "$portable" >SHA256SUMS)

echo "release: $out/$setup"
echo "release: $out/$portable"
echo "release: $out/SHA256SUMS"
