#!/usr/bin/env bash
# Installs the stand-in archiver into a Wine prefix the way the backup program expects to find it:
# C:\Arquivos de programas\WinRAR\WinRar.exe, registered under App Paths, and makes C:\Clientes.
# Running it again leaves the prefix as it is (the file is only copied when it differs).
#   install-archiver.sh PREFIX_DIR ARCHIVER_EXE
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: install-archiver.sh PREFIX_DIR ARCHIVER_EXE" >&2; exit 2; }
prefix=$(cd "$1" 2>/dev/null && pwd) || { echo "install-archiver: no folder $1" >&2; exit 1; }
exe=$2
[ -f "$prefix/system.reg" ] || { echo "install-archiver: $prefix is not a Wine prefix" >&2; exit 1; }
[ -f "$exe" ] || { echo "install-archiver: no archiver at $exe" >&2; exit 1; }

folder="$prefix/drive_c/Arquivos de programas/WinRAR"
mkdir -p "$folder" "$prefix/drive_c/Clientes"
cmp -s "$exe" "$folder/WinRar.exe" || cp -f "$exe" "$folder/WinRar.exe"

export WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\WinRar.exe'
DISPLAY= timeout 120 wine reg add "$key" /ve /d 'C:\Arquivos de programas\WinRAR\WinRar.exe' /f \
  >/dev/null
DISPLAY= timeout 120 wine reg add "$key" /v Path /d 'C:\Arquivos de programas\WinRAR' /f >/dev/null
# The registry reaches system.reg when this prefix's wineserver ends.
timeout 120 wineserver -w
