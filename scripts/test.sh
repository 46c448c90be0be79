#!/usr/bin/env bash
# Builds everything and runs every test: the native unit tests of the portable core, then the
# Windows build and its tests under Wine (each test case in a sandbox of its own).
# Installs the Debian packages it needs first. Ends with one "N passed, N failed" line, which also
# says how many passed only on their second try (a Wine case that fails is run once more).
set -uo pipefail
cd "$(dirname "$0")/.."

jobs=${BACKUP_TEST_JOBS:-2}
scripts/deps.sh || { echo "tests: could not install the packages"; exit 1; }

passed=0 failed=0 retried=0
# Runs one ctest preset and adds its counts to the totals.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --preset "$1" -j "$jobs" 2>&1 | tee "$log"
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  # Each try prints "Test #N: name ....   Passed" or "....***Failed": a case whose first try did
  # not pass and whose last did.
  local again
  again=$(sed -nE 's/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: ([^ ]+) \.+ *(\*\*\*)?([A-Za-z]+).*/\2 \4/p' "$log" |
    awk '{ if (!($1 in first)) first[$1] = $2; last[$1] = $2 }
         END { n = 0; for (t in first) if (first[t] != "Passed" && last[t] == "Passed") n++; print n }')
  retried=$((retried + again))
  rm -f "$log"
  if [ -z "$line" ]; then
    echo "tests: ctest preset $1 reported no summary"
    failed=$((failed + 1))
    return
  fi
  local total fail
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  fail=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - fail))
  failed=$((failed + fail))
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

start=$(date +%s)
if build native; then
  run_ctest native
else
  echo "tests: the native build failed"
  failed=$((failed + 1))
fi

if build windows; then
  template=$(mktemp -d "${TMPDIR:-/tmp}/backup-template.XXXXXX")
  trap 'rm -rf "$template"' EXIT
  # Made twice at most: making it failed once in a run from a clean clone here (cause not found;
  # wine-template.sh now says which step failed).
  if scripts/wine-template.sh "$template/prefix" ||
     { rm -rf "$template/prefix"; echo "tests: making the Wine prefix again"
       scripts/wine-template.sh "$template/prefix"; }; then
    export BACKUP_WINE_TEMPLATE="$template/prefix"
    run_ctest windows
  else
    echo "tests: could not make the Wine prefix"
    failed=$((failed + 1))
  fi
else
  echo "tests: the Windows build failed"
  failed=$((failed + 1))
fi

echo "tests took $(( $(date +%s) - start )) s"
echo "tests: $passed passed, $failed failed, $retried of the passed only on their second try"
[ "$failed" -eq 0 ]
