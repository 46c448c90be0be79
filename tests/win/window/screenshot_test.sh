#!/usr/bin/env bash
# The window in the normal theme, at 96 and 144 DPI, is pixel for pixel the one the README shows
# (docs/window.png, docs/window-144dpi.png, taken by scripts/screenshot.sh).
#   screenshot_test.sh ROOT BACKUP_EXE
set -uo pipefail
root=$1
export BACKUP_EXE=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/backup-shots.XXXXXX")
trap 'rm -rf "$out"' EXIT
failed=0
for dpi in 96 144; do
  reference=$root/docs/window.png
  [ "$dpi" = 96 ] || reference=$root/docs/window-$dpi"dpi".png
  if ! "$root/scripts/screenshot.sh" --dpi "$dpi" --expect "$reference" "$out/$dpi.png" >/dev/null; then
    echo "screenshot_test: no screenshot at $dpi DPI" >&2
    failed=1
    continue
  fi
  differing=$(compare -metric AE "$reference" "$out/$dpi.png" null: 2>&1)
  if [ "$differing" != 0 ]; then
    echo "screenshot_test: at $dpi DPI $differing pixels differ from $reference" >&2
    failed=1
  fi
done
exit $failed
