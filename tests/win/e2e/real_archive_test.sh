#!/usr/bin/env bash
# Runs RealArchiveTest in a sandbox, then checks the archive it copied out with Info-ZIP's unzip:
# it tests clean and holds exactly the source folder's tree and bytes.
#   real_archive_test.sh WINE_SANDBOX TEST_EXE
set -euo pipefail
sandbox=$1 exe=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/backup-archive.XXXXXX")
trap 'rm -rf "$out"' EXIT

BACKUP_E2E_OUT="Z:${out//\//\\}" "$sandbox" "$exe"

shopt -s nullglob
archives=("$out"/*.zip)
[ ${#archives[@]} -eq 1 ] || { echo "expected one archive, found ${#archives[@]}"; exit 1; }
archive=${archives[0]}
echo "archive: $(basename "$archive")"
# Named by the date and time: DD-MMM-YYYY-HH-MM.zip
[[ $(basename "$archive") =~ ^[0-9]{2}-[A-Z][a-z]{2}-[0-9]{4}-[0-9]{2}-[0-9]{2}\.zip$ ]] ||
  { echo "unexpected archive name"; exit 1; }
unzip -t "$archive"

expected=$(printf '%s\n' "Dados/" "Dados/a.txt" "Dados/sub/" "Dados/sub/relatório ção.txt" \
  "Dados/sub/vazio.txt" "Dados/vazia/" | LC_ALL=C sort)
listing=$(unzip -Z1 "$archive" | LC_ALL=C sort)
if [ "$listing" != "$expected" ]; then
  echo "entries differ:"; diff <(echo "$expected") <(echo "$listing") || true; exit 1
fi
[ "$(unzip -p "$archive" Dados/a.txt)" = "conteúdo de teste" ] || { echo "a.txt differs"; exit 1; }
[ "$(unzip -p "$archive" "Dados/sub/relatório ção.txt" | wc -c)" -eq 100000 ] ||
  { echo "relatório ção.txt differs"; exit 1; }
echo "archive checked"
