#!/usr/bin/env bash
# The build from nothing, this tree against another revision, side by side in one run: each is
# cloned into a folder of its own and both presets are configured and built there, in turns
# (the revision, then this tree, ROUNDS times), with one build job per processor this process may
# use. Prints the wall and CPU seconds of each build, and where the time went (the largest units
# and each folder's share, from ninja's log) for the last round of each.
#   bench/build.sh [REV [ROUNDS]]        REV defaults to e6cc89f, ROUNDS to 1
#   taskset -c 0,1 bench/build.sh        the same on two processors
# This tree is taken as committed (HEAD). Needs the packages of scripts/deps.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-e6cc89f}
rounds=${2:-1}
jobs=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/backup-bench-build.XXXXXX")
trap 'rm -rf "$work"' EXIT

build() { # build NAME REVISION
  local dir="$work/$1" preset
  rm -rf "$dir"
  git clone -q "$root" "$dir"
  git -C "$dir" checkout -q "$2"
  for preset in native windows; do
    (cd "$dir" && cmake --preset "$preset" >/dev/null 2>&1)
    /usr/bin/time -f "%e %U %S" -o "$work/time" \
      cmake --build "$dir/build/$preset" -j "$jobs" >"$work/log" 2>&1 ||
      { echo "bench: the $preset build of $1 failed:"; tail -20 "$work/log"; exit 1; }
    read -r wall user sys <"$work/time"
    printf '%-8s %-8s wall %6.1f s   CPU %6.1f s\n' "$1" "$preset" "$wall" "$(echo "$user + $sys" | bc)"
  done
}

where() { # where NAME: the build's time by folder and its largest units, from .ninja_log
  local log
  for log in "$work/$1"/build/*/.ninja_log; do
    echo "  $1, $(basename "$(dirname "$log")"): unit seconds by folder (summed), then the largest units"
    awk 'NR > 1 { t = ($2 - $1) / 1000; n = $4
                  sub(/^(tools\/archiver\/CMakeFiles\/[^\/]+\/__\/__\/)/, "", n)
                  split(n, p, "/"); f = (p[1] == "tools" || p[1] == "tests") ? p[1] "/" p[2] : p[1]
                  by[f] += t; all += t }
         END { for (f in by) printf "    %-22s %6.1f\n", f, by[f]; printf "    %-22s %6.1f\n", "all", all }' \
      "$log" | sort -k2 -rn | head -12
    awk 'NR > 1 { printf "    %6.1f %s\n", ($2 - $1) / 1000, $4 }' "$log" | sort -rn | head -6
  done
}

echo "bench: builds from nothing, $jobs jobs, $rev against HEAD ($(git -C "$root" rev-parse --short HEAD))"
for _ in $(seq 1 "$rounds"); do
  build before "$rev"
  build after HEAD
done
where before
where after
