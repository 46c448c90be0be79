#!/usr/bin/env bash
# Takes a picture of the "Módulo Backup" window: starts Backup.exe under Wine in a sandbox of its
# own (a copy of the template prefix, its own Xvfb display and wineserver), waits until the window
# is shown and its painting has settled, saves the window's part of the screen, and ends it all.
#   screenshot.sh [--dpi N] [--expect PICTURE] OUT.png
# With --expect (the window's test), it waits until the window shows exactly that picture, within
# a bound, instead of until two pictures in a row agree: a window slow to paint on a loaded
# machine can look the same twice before it is done.
# Builds nothing: Backup.exe comes from $BACKUP_EXE, else build/windows/app/Backup.exe. The prefix
# is copied from $BACKUP_WINE_TEMPLATE (made by scripts/wine-template.sh), else made here (~12 s).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dpi=96
expect=""
while [ $# -gt 1 ]; do
  case $1 in
    --dpi) dpi=$2; shift 2 ;;
    --expect) expect=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: screenshot.sh [--dpi N] [--expect PICTURE] OUT.png" >&2; exit 2; }
out=$1
exe=${BACKUP_EXE:-$root/build/windows/app/Backup.exe}
[ -f "$exe" ] || { echo "screenshot: no $exe (build it first)" >&2; exit 1; }
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

. "$root/scripts/wine-lib.sh"
box=$(mktemp -d "${TMPDIR:-/tmp}/backup-screenshot.XXXXXX")
export WINEDEBUG=-all
wine_env "$box/prefix" # before the trap, whose wine_stop ends this prefix's wineserver only
xvfb_pid="" program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  wine_stop
  rm -rf "$box"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$box/home"
mkdir -p "$HOME"
wine_prefix "$WINEPREFIX"
wine_xvfb || { echo "screenshot: Xvfb did not start" >&2; exit 1; }

wineserver -p 60
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
  { echo "screenshot: could not set the DPI" >&2; exit 1; }
# No window manager runs here: Wine then draws the title bar and frame itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
  { echo "screenshot: could not set the window mode" >&2; exit 1; }

wine "$exe" >/dev/null 2>&1 &
program_pid=$!

# Until the window is there (a deadline, not a fixed wait).
window=""
for _ in $(seq 1 150); do
  window=$(xdotool search --onlyvisible --name 'dulo Backup$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || { echo "screenshot: Backup.exe ended" >&2; exit 1; }
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }

eval "$(xdotool getwindowgeometry --shell "$window")"
crop="${WIDTH}x${HEIGHT}+${X}+${Y}"
# Until two pictures in a row are the same (the painting has settled), or with --expect until the
# picture is the expected one (for 30 s at most).
previous="" shot="$box/shot.png"
deadline=$(( $(date +%s) + 30 ))
while :; do
  sleep 0.2
  import -window root -crop "$crop" +repage "$shot"
  if [ -n "$expect" ]; then
    [ "$(compare -metric AE "$expect" "$shot" null: 2>&1)" = 0 ] && break
  else
    sum=$(md5sum <"$shot")
    [ "$sum" = "$previous" ] && break
    previous=$sum
  fi
  [ "$(date +%s)" -lt "$deadline" ] || break
done
cp "$shot" "$out"
echo "screenshot: $out (${WIDTH}x${HEIGHT} at $dpi DPI)"
