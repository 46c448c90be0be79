#!/usr/bin/env bash
# Makes a Wine prefix for tests and runs: initialised, with real user folders inside the prefix
# (not links into $HOME), so that a copy of it is a self-contained Windows machine.
#   wine-template.sh DIR
set -euo pipefail
dir=$1
. "$(dirname "$0")/wine-lib.sh"
wine_env "$dir"
mkdir -p "$dir"
log=$dir.wineboot.log
DISPLAY= timeout 120 wineboot -i >"$log" 2>&1 ||
  { rc=$?; echo "wine-template: wineboot -i ended with $rc (124: timed out); its output:" >&2
    tail -n 20 "$log" >&2; exit 1; }
rm -f "$log"
timeout 60 wineserver -w || { echo "wine-template: the wineserver did not end within 60 s" >&2; exit 1; }
user_dir=$(find "$dir/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
for link in "$user_dir"/*; do
  if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
done
[ -f "$dir/system.reg" ] || { echo "wine-template: prefix not made in $dir" >&2; exit 1; }
