#!/usr/bin/env bash
# Runs InstalledBackupTest in a sandbox, then checks the archive it copied out with Info-ZIP's
# unzip: it tests clean and holds the source folder's tree.
#   installed_backup_test.sh WINE_SANDBOX TEST_EXE
set -euo pipefail
sandbox=$1 exe=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/backup-installed.XXXXXX")
trap 'rm -rf "$out"' EXIT

BACKUP_E2E_OUT="Z:${out//\//\\}" "$sandbox" "$exe"

shopt -s nullglob
archives=("$out"/*.zip)
[ ${#archives[@]} -eq 1 ] || { echo "expected one archive, found ${#archives[@]}"; exit 1; }
unzip -t "${archives[0]}"
listing=$(unzip -Z1 "${archives[0]}" | LC_ALL=C sort | tr '\n' ' ')
expected="Documentos/ Documentos/Notas/ Documentos/Notas/lista.txt Documentos/carta.txt "
[ "$listing" = "$expected" ] || { echo "entries: $listing"; echo "expected: $expected"; exit 1; }
[ "$(unzip -p "${archives[0]}" Documentos/carta.txt)" = $'Prezado cliente,\r' ] ||
  { echo "carta.txt differs"; exit 1; }
echo "archive checked: $(basename "${archives[0]}")"
