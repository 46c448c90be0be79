#!/usr/bin/env bash
# Builds Backup.exe and starts it under Wine, in a lasting Wine environment of the user's own
# (BACKUP_WINEPREFIX, default ~/.local/share/backup/wineprefix) where the stand-in archiver is
# installed as the installer puts it and C:\Clientes exists, so that a backup really happens.
# Uses $DISPLAY when there is one, else a virtual display, whose screenshot it saves.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Backup archiver

exe="$root/build/windows/app/Backup.exe"
. scripts/wine-lib.sh
wine_env "${BACKUP_WINEPREFIX:-$HOME/.local/share/backup/wineprefix}"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing the Wine environment in $WINEPREFIX ..."
  scripts/wine-template.sh "$WINEPREFIX"
fi
# The stand-in archiver as the installer puts it (under Program Files, registered, the empty
# folder C:\Arquivos de programas\WinRAR that Backup tests), and C:\Clientes.
scripts/install-archiver.sh "$WINEPREFIX" "$root/build/windows/tools/archiver/archiver.exe"

xvfb_pid=""
if [ -z "${DISPLAY:-}" ] || ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  wine_xvfb || { echo "Xvfb did not start." >&2; exit 1; }
  echo "No display here: Backup runs on the virtual display $DISPLAY."
fi

wine "$exe" &
program=$!
stop() {
  kill "$program" 2>/dev/null || true
  timeout 20 wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap stop INT TERM

if [ -n "$xvfb_pid" ]; then
  shot="$root/build/run-screenshot.png"
  deadline=$((SECONDS + 60))
  until window=$(xdotool search --name "Módulo Backup" 2>/dev/null | head -n 1) && [ -n "$window" ]; do
    [ $SECONDS -lt $deadline ] || { echo "The window did not appear within 60 s."; stop; exit 1; }
    kill -0 "$program" 2>/dev/null || { echo "Backup ended before its window appeared."; stop; exit 1; }
    sleep 0.2
  done
  sleep 1 # the first paint follows the window being mapped
  import -window "$window" "$shot"
  echo "Screenshot of the window: $shot"
  echo "Backup keeps running on $DISPLAY until it is closed; press Ctrl+C to end it."
fi
echo "Wine environment: $WINEPREFIX (C: is $WINEPREFIX/drive_c; Z: is the Linux root /)."
wait "$program" || true
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
