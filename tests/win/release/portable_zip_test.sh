#!/usr/bin/env bash
# Checks the portable zip on the host: it tests clean, holds exactly the program, the archiver,
# the readme, the libraries' notices and the archiver's installer, the programs as built, and the
# texts as Windows reads them (the readme and the notices UTF-8 with a byte-order mark for Notepad,
# the .cmd in cp850 for cmd; CRLF).
#   portable_zip_test.sh ZIP BACKUP_EXE ARCHIVER_EXE
set -euo pipefail
zip=$1 backup=$2 archiver=$3
out=$(mktemp -d "${TMPDIR:-/tmp}/backup-portable.XXXXXX")
trap 'rm -rf "$out"' EXIT

unzip -tq "$zip"
listing=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
expected="Backup.exe Compactador/WinRar.exe Licencas.txt README.txt instalar-compactador.cmd "
[ "$listing" = "$expected" ] || { echo "entries: $listing"; echo "expected: $expected"; exit 1; }
unzip -q "$zip" -d "$out"
cmp "$out/Backup.exe" "$backup"
cmp "$out/Compactador/WinRar.exe" "$archiver"

fail() { echo "$1"; exit 1; }
for text in README.txt Licencas.txt; do
  [ "$(head -c 3 "$out/$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$text: no BOM"
done
for text in README.txt Licencas.txt instalar-compactador.cmd; do
  # Every line ends in CR LF.
  [ "$(grep -c $'\r$' "$out/$text")" = "$(wc -l <"$out/$text")" ] || fail "$text: not CRLF"
done
grep -q 'Backup 1.0 - cópia portátil' "$out/README.txt" || fail "README.txt: no title"
# libdeflate's licence asks for its notice in every copy.
grep -q 'Copyright 2016 Eric Biggers' "$out/Licencas.txt" || fail "Licencas.txt: no libdeflate notice"
iconv -f cp850 -t utf-8 "$out/instalar-compactador.cmd" | grep -q 'Não foi possível' ||
  fail "instalar-compactador.cmd: not cp850"
echo "portable zip checked"
