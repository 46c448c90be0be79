#!/bin/sh
# A fuzz target's regression run: each file of the folders (or each file) given, once, as
# libFuzzer runs a file it is handed; folders that do not exist yet are passed over.
#   rerun.sh TARGET SEEDS... FINDINGS
set -eu
target=$1
shift
list=$(mktemp)
trap 'rm -f "$list"' EXIT
for place in "$@"; do
    if [ -d "$place" ]; then
        find "$place" -type f ! -name '.*' ! -name 'README*' | sort >>"$list"
    elif [ -f "$place" ]; then
        echo "$place" >>"$list"
    fi
done
count=$(wc -l <"$list")
if [ "$count" -eq 0 ]; then
    echo "rerun: no inputs for $target" >&2
    exit 1
fi
# Files, not folders: libFuzzer runs them once each and does not search. The search's 5 s bound on
# one input (scripts/fuzz.sh) is a goal for a quiet machine; here the test command runs beside the
# Windows build and the Wine tests, where one input of the large target took 5 s of wall time,
# so a hang is what exceeds a minute.
tr '\n' '\0' <"$list" | xargs -0 "$target" -rss_limit_mb=512 -timeout=60
echo "rerun: $count inputs of $(basename "$target") passed"
