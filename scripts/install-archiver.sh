#!/usr/bin/env bash
# Installs the stand-in archiver into a Wine prefix as the installer does: the file as
# C:\Program Files\Backup\Compactador\WinRar.exe, registered under App Paths (no Path value), the
# empty folder C:\Arquivos de programas\WinRAR whose presence the backup program tests, and
# C:\Clientes. Running it again changes nothing: the file is copied only when it differs, and the
# registry is written only when the key is not as it should be. A prefix set up by an earlier
# version of this script, with the archiver in C:\Arquivos de programas\WinRAR, is moved over.
#   install-archiver.sh PREFIX_DIR ARCHIVER_EXE
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: install-archiver.sh PREFIX_DIR ARCHIVER_EXE" >&2; exit 2; }
prefix=$(cd "$1" 2>/dev/null && pwd) || { echo "install-archiver: no folder $1" >&2; exit 1; }
exe=$2
[ -f "$prefix/system.reg" ] || { echo "install-archiver: $prefix is not a Wine prefix" >&2; exit 1; }
[ -f "$exe" ] || { echo "install-archiver: no archiver at $exe" >&2; exit 1; }

folder="$prefix/drive_c/Program Files/Backup/Compactador"
marker="$prefix/drive_c/Arquivos de programas/WinRAR"
mkdir -p "$folder" "$marker" "$prefix/drive_c/Clientes"
cmp -s "$exe" "$folder/WinRar.exe" || cp -f "$exe" "$folder/WinRar.exe"

# system.reg spells the key and values with doubled backslashes.
key='[Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WinRar.exe]'
value='@="C:\\Program Files\\Backup\\Compactador\\WinRar.exe"'
old_value='@="C:\\Arquivos de programas\\WinRAR\\WinRar.exe"'
block() { grep -A3 -F "$key" "$prefix/system.reg" || true; }
registered() { block | grep -qF "$value" && ! block | grep -q '^"Path"='; }
if block | grep -qF "$old_value"; then
  rm -f "$marker/WinRar.exe" # this script's earlier layout
fi
if registered; then
  exit 0
fi

reg_file=$(mktemp "${TMPDIR:-/tmp}/install-archiver.XXXXXX.reg")
trap 'rm -f "$reg_file"' EXIT
cat >"$reg_file" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\WinRar.exe]
@="C:\\Program Files\\Backup\\Compactador\\WinRar.exe"
"Path"=-
REG
export WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
DISPLAY= timeout 120 wine reg import "Z:${reg_file//\//\\}" >/dev/null 2>&1 ||
  { echo "install-archiver: could not write the App Paths key" >&2; exit 1; }
# The registry reaches system.reg when this prefix's wineserver ends.
timeout 120 wineserver -w
registered ||
  { echo "install-archiver: the App Paths key is not in $prefix/system.reg" >&2; exit 1; }
