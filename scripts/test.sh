#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests of the portable core, the same
# with clang's sanitizers (presets sanitize: address and undefined behaviour; tsan: threads), then
# the Windows build and its tests under Wine (in sandboxes: tests/win/wine-sandbox, wine-gtest).
# Installs the Debian packages it needs first. Ends with one "N passed, N failed" line, which also
# says how many passed only on their second try (a test that fails is run once more).
#
# The builds run one job per processor (those this process may use: `taskset -c 0,1` gives two);
# the tests two per processor, since a Wine test spends much of its time waiting on Wine (measured
# on 2 processors: 46 % busy with 2 at once, 70 % with 4, which took 180 s instead of 278), fewer
# when memory is short (each Wine sandbox is a prefix, a display and a wineserver of its own:
# BACKUP_TEST_JOB_MB, default 1024, per test). BACKUP_TEST_JOBS sets the tests' number instead.
# The sanitizer builds and their tests run beside the Windows build and its tests at a lower
# priority (nice): they take the processors those leave idle, and lengthen the run little.
set -uo pipefail
cd "$(dirname "$0")/.."

cores=$(nproc)
available_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
by_memory=$(( available_mb / ${BACKUP_TEST_JOB_MB:-1024} ))
jobs=$(( 2 * cores < by_memory ? 2 * cores : by_memory ))
[ "$jobs" -ge 1 ] || jobs=1
jobs=${BACKUP_TEST_JOBS:-$jobs}
echo "tests: builds $cores at once, tests $jobs at once ($cores processors, $available_mb MB of memory free)"

scripts/deps.sh || { echo "tests: could not install the packages"; exit 1; }

passed=0 failed=0 retried=0
work=$(mktemp -d "${TMPDIR:-/tmp}/backup-tests.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The run's name for wine-gtest (this process's id and start time), which remembers there which
# cases of a test failed, so that the second try runs only those.
stat=$(cat /proc/$$/stat)
stat=${stat##*) }
export BACKUP_TEST_RUN="$$-$(cut -d' ' -f20 <<<"$stat")"
export BACKUP_CASE_LOG="$work/cases.log"
: >"$BACKUP_CASE_LOG"

# Runs one ctest preset, then its failed tests once more, and writes the counts of their JUnit
# reports (scripts/count-tests.py) to $work/PRESET.counts, for add_counts.
run_ctest() {
  local first="$work/$1-first.xml" second="$work/$1-second.xml" counts
  ctest --preset "$1" -j "$jobs" --output-junit "$first"
  if [ -f "$first" ] && grep -q 'status="fail"' "$first"; then
    echo "tests: the failed tests of preset $1 once more"
    ctest --preset "$1" -j "$jobs" --rerun-failed --output-junit "$second"
  fi
  if ! counts=$(scripts/count-tests.py "$BACKUP_CASE_LOG" "$first" \
                  $([ -f "$second" ] && echo "$second")); then
    echo "tests: ctest preset $1 left no report"
    counts="0 1 0"
  fi
  echo "$counts" >"$work/$1.counts"
  elapsed "the tests of preset $1"
}

# Adds a preset's counts to the totals; a preset whose build failed counts one failure.
add_counts() {
  local p=0 f=1 r=0
  [ -f "$work/$1.counts" ] && read -r p f r <"$work/$1.counts"
  passed=$((passed + p))
  failed=$((failed + f))
  retried=$((retried + r))
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$cores" &&
    elapsed "the build of preset $1"
}

start=$(date +%s)
# Where the time goes: each phase's end, in seconds from the start.
elapsed() {
  echo "tests: $1 done after $(( $(date +%s) - start )) s"
}
template="$work/template"
mkdir "$template"
# The Wine prefix is made while the programs build. Made twice at most: making it failed once in a
# run from a clean clone here (cause not found; wine-template.sh now says which step failed).
( scripts/wine-template.sh "$template/prefix" ||
  { rm -rf "$template/prefix"; echo "tests: making the Wine prefix again"
    scripts/wine-template.sh "$template/prefix"; } ) >"$template/log" 2>&1 &
template_job=$!

# The Windows build runs beside the native build and its tests (its output is shown after them).
( build windows ) >"$work/windows-build.log" 2>&1 &
windows_build=$!

# The sanitizer builds, one after the other, each tested as soon as it is built; shown at the end.
( renice -n 10 -p "$BASHPID" >/dev/null
  for preset in sanitize tsan; do
    if build "$preset"; then
      run_ctest "$preset"
    else
      echo "tests: the build of preset $preset failed"
    fi
  done ) >"$work/sanitizers.log" 2>&1 &
sanitizers=$!

if build native; then
  run_ctest native
  add_counts native
else
  echo "tests: the native build failed"
  failed=$((failed + 1))
fi

wait "$windows_build"
windows_built=$?
cat "$work/windows-build.log"
if [ "$windows_built" -eq 0 ]; then
  if wait "$template_job"; then
    cat "$template/log"
    export BACKUP_WINE_TEMPLATE="$template/prefix"
    elapsed "the Windows build and the Wine prefix"
    run_ctest windows
    add_counts windows
  else
    cat "$template/log"
    echo "tests: could not make the Wine prefix"
    failed=$((failed + 1))
  fi
else
  wait "$template_job"
  echo "tests: the Windows build failed"
  failed=$((failed + 1))
fi

# What is left of the sanitizers' work need no longer give way (where this user may raise a
# priority again; elsewhere it goes on as it was).
renice_tree() {
  renice -n 0 -p "$1" >/dev/null 2>&1
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    renice_tree "$child"
  done
}
renice_tree "$sanitizers"
wait "$sanitizers"
cat "$work/sanitizers.log"
add_counts sanitize
add_counts tsan

echo "tests took $(( $(date +%s) - start )) s"
echo "tests: $passed passed, $failed failed, $retried of the passed only on their second try"
[ "$failed" -eq 0 ]
