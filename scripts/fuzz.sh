#!/usr/bin/env bash
# The search of the fuzz targets (tests/fuzz), for a given time, outside the repository:
#   scripts/fuzz.sh TARGET SECONDS     one target (earlier_archive, archive_test, mark, run, large,
#                                      config, options)
#   scripts/fuzz.sh all SECONDS        every target, BACKUP_FUZZ_JOBS (default 4) at once
# Each target searches from its seeds and saved findings with its dictionary, at most 512 MB and
# 5 s per input, and carries on after a crash (libFuzzer's fork mode), so that one known finding
# does not end the measurement. Its corpus, log and new crashes, timeouts and out-of-memory
# inputs go to $BACKUP_FUZZ_DIR/<target>/ (default ~/.cache/backup-fuzz); a new crash worth
# keeping goes, once understood, into tests/fuzz/findings/<target>/, where the test command reruns
# it. The last line per target gives its executions, coverage (cov, ft) and findings.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
fuzz=$repo/tests/fuzz
all=(earlier_archive archive_test mark run large config options)

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh TARGET|all SECONDS   (targets: ${all[*]})" >&2
    exit 2
fi
if [ "$1" = all ]; then
    targets=("${all[@]}")
else
    case " ${all[*]} " in
    *" $1 "*) targets=("$1") ;;
    *) echo "fuzz.sh: no target $1 (targets: ${all[*]})" >&2; exit 2 ;;
    esac
fi
seconds=$2
work=${BACKUP_FUZZ_DIR:-$HOME/.cache/backup-fuzz}
jobs=${BACKUP_FUZZ_JOBS:-4}

cmake --preset sanitize >/dev/null
cmake --build "$repo/build/sanitize" --target "${targets[@]/#/fuzz_}"

# The seeds and dictionary of each target, as tests/fuzz/CMakeLists.txt reruns them.
inputs() {
    case $1 in
    earlier_archive | archive_test | run) echo "$fuzz/seeds/archives" ;;
    mark) echo "$fuzz/seeds/archives $fuzz/seeds/marks" ;;
    large) echo "$fuzz/seeds/large" ;;
    config) echo "$fuzz/seeds/config" ;;
    options) echo "$fuzz/seeds/options" ;;
    esac
}
dictionary() {
    case $1 in
    config) echo "$fuzz/settings.dict" ;;
    options) echo "$fuzz/options.dict" ;;
    *) echo "$fuzz/zip.dict" ;;
    esac
}

search() {
    local target=$1 dir=$work/$1
    mkdir -p "$dir/corpus" "$dir/found"
    local extra=()
    [ "$target" = large ] && extra=(-max_len=128)
    [ -d "$fuzz/findings/$target" ] && extra+=("$fuzz/findings/$target")
    # shellcheck disable=SC2046
    "$repo/build/sanitize/tests/fuzz/fuzz_$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -max_total_time="$seconds" -rss_limit_mb=512 -timeout=5 \
        -dict="$(dictionary "$target")" -artifact_prefix="$dir/found/" "${extra[@]}" \
        "$dir/corpus" $(inputs "$target") >"$dir/log" 2>&1 || true
    local last
    last=$(grep -E '^#[0-9]+: cov:' "$dir/log" | tail -1)
    printf '%-16s %s  found: %s\n' "$target" "${last:-(no statistics: see $dir/log)}" \
        "$(find "$dir/found" -type f | wc -l)"
}

echo "fuzz: ${targets[*]} for $seconds s each, $jobs at once, into $work"
running=0
for target in "${targets[@]}"; do
    search "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait
