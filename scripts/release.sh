#!/usr/bin/env bash
# Makes the Windows release in build/release/: the installer Backup-<version>-setup.exe (Backup.exe
# and, for computers without one, the archiver), the portable Backup-<version>-portable.zip
# (Backup.exe, the archiver, README.txt and instalar-compactador.cmd) and SHA256SUMS of both.
# Both are the build's own files (installer/CMakeLists.txt), the ones the tests run.
# Installs the packages it needs first; works on a fresh clone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target backup_setup backup_portable

build=$root/build/windows
defines=$build/installer/defines.nsh # written by installer/CMakeLists.txt: version, programs, icon
version=$(sed -n 's/^!define VERSION "\(.*\)"$/\1/p' "$defines")
[ -n "$version" ] || { echo "release: no version in $defines" >&2; exit 1; }

out=$root/build/release
rm -rf "$out"
mkdir -p "$out"
setup=Backup-$version-setup.exe
portable=Backup-$version-portable.zip
cp "$build/installer/$setup" "$build/installer/$portable" "$out/"
(cd "$out" && sha256sum "$setup" "$portable" >SHA256SUMS)

for file in "$setup" "$portable" SHA256SUMS; do
  echo "release: $out/$file ($(stat -c %s "$out/$file") bytes)"
done
