#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests of the portable core, then the
# Windows build and its tests under Wine (in sandboxes: tests/win/wine-sandbox, wine-gtest).
# Installs the Debian packages it needs first. Ends with one "N passed, N failed" line, which also
# says how many passed only on their second try (a Wine case that fails is run once more).
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=${BACKUP_TEST_JOBS:-2}
scripts/deps.sh || { echo "tests: could not install the packages"; exit 1; }

passed=0 failed=0 retried=0
# Runs one ctest preset and adds its counts to the totals. A test counts once, unless it ran
# GoogleTest cases through tests/win/wine-gtest: then each of its cases counts (from the lines
# wine-gtest adds to $BACKUP_CASE_LOG), and the test itself once more only when it failed with
# none of its cases failing (ended early, or a fault of its sandbox).
run_ctest() {
  local log
  log=$(mktemp)
  ctest --preset "$1" -j "$jobs" 2>&1 | tee "$log"
  if ! grep -qE 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log"; then
    echo "tests: ctest preset $1 reported no summary"
    failed=$((failed + 1))
    rm -f "$log"
    return
  fi
  # Each try prints "Test #N: name ....   Passed" or "....***Failed"; a test (or a case) counts
  # by its last try, and as retried when its first try did not pass and its last did.
  local counts
  counts=$(sed -nE 's/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: ([^ ]+) \.+ *(\*\*\*)?([A-Za-z]+).*/\2\t\4/p' "$log" |
    awk -F'\t' '
      FILENAME == ARGV[1] { key = $1 "\t" $2; by_cases[$1] = 1
                  if (!(key in first)) first[key] = $3; last[key] = $3; next }
      { if (!($1 in test_first)) test_first[$1] = $2; test_last[$1] = $2 }
      END {
        p = f = r = 0
        for (k in last) {
          split(k, name, "\t")
          if (last[k] == "Failed") { f++; case_failed[name[1]] = 1 }
          else { p++; if (first[k] == "Failed") r++ }
        }
        for (t in test_last) {
          if (t in by_cases) { if (test_last[t] != "Passed" && !(t in case_failed)) f++; continue }
          if (test_last[t] == "Passed") { p++; if (test_first[t] != "Passed") r++ } else f++
        }
        print p, f, r
      }' "$BACKUP_CASE_LOG" -)
  rm -f "$log"
  local p f r
  read -r p f r <<<"$counts"
  passed=$((passed + p))
  failed=$((failed + f))
  retried=$((retried + r))
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

start=$(date +%s)
export BACKUP_CASE_LOG
BACKUP_CASE_LOG=$(mktemp)
template=$(mktemp -d "${TMPDIR:-/tmp}/backup-template.XXXXXX")
trap 'rm -rf "$template" "$BACKUP_CASE_LOG"' EXIT
# The Wine prefix is made while the programs build. Made twice at most: making it failed once in a
# run from a clean clone here (cause not found; wine-template.sh now says which step failed).
( scripts/wine-template.sh "$template/prefix" ||
  { rm -rf "$template/prefix"; echo "tests: making the Wine prefix again"
    scripts/wine-template.sh "$template/prefix"; } ) >"$template/log" 2>&1 &
template_job=$!

if build native; then
  run_ctest native
else
  echo "tests: the native build failed"
  failed=$((failed + 1))
fi

if build windows; then
  if wait "$template_job"; then
    cat "$template/log"
    export BACKUP_WINE_TEMPLATE="$template/prefix"
    run_ctest windows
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

echo "tests took $(( $(date +%s) - start )) s"
echo "tests: $passed passed, $failed failed, $retried of the passed only on their second try"
[ "$failed" -eq 0 ]
