#!/usr/bin/env bash
# Start-up, memory, backup-press and size figures of Backup.exe beside a minimal Win32 window, all
# under Wine in one prefix of its own with a running wineserver and an Xvfb display of its own.
#   bench/startup.sh [RUNS]        (RUNS per program, default 15, at least 10)
# Alternates the programs (turning order) and prints medians; see bench/README.md.
# BACKUP_BENCH_BUILD names a configured Windows build folder (default: the windows preset's).
# BACKUP_WINE_TEMPLATE, when set, is copied instead of making a fresh prefix.
# BACKUP_BENCH_BASELINE names another Backup.exe (an earlier build) to run in the same rounds, for
# a before/after ratio measured side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-15}
[ "$runs" -ge 10 ] || { echo "bench: at least 10 runs" >&2; exit 2; }

scripts/deps.sh
build=${BACKUP_BENCH_BUILD:-}
if [ -z "$build" ]; then
  cmake --preset windows >/dev/null
  build=$root/build/windows
fi
cmake --build "$build" --target Backup bench_minimal startup_probe startup_stamp >/dev/null

exe="$build/app/Backup.exe"
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u; }
dlls=$(imports "$exe" | tr '\n' ' ')
# The DLLs Backup.exe imports and the minimal window does not.
extra_dlls=$(comm -23 <(imports "$exe") <(imports "$build/bench/bench_minimal.exe") | tr '\n' ' ')

baseline=${BACKUP_BENCH_BASELINE:-}
[ -z "$baseline" ] || [ -f "$baseline" ] || { echo "bench: no $baseline" >&2; exit 2; }

. scripts/wine-lib.sh
box=$(mktemp -d "${TMPDIR:-/tmp}/backup-bench.XXXXXX")
export HOME="$box/home" WINEDEBUG=-all
wine_env "$box/prefix" # before the trap, whose wine_stop ends this prefix's wineserver only
xvfb_pid=""
cleanup() {
  wine_stop
  rm -rf "$box"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$HOME"
wine_prefix "$WINEPREFIX"

# The machine: the archiver stand-in where Backup looks for it, with its App Paths key, and the
# settings folder the installer makes (both as scripts/run.sh has them); the programs in
# C:\bench and two folders to back up from and to.
scripts/install-archiver.sh "$WINEPREFIX" "$build/bench/startup_stamp.exe" >/dev/null
c="$WINEPREFIX/drive_c"
mkdir -p "$c/bench/src" "$c/bench/dst"
echo "a file to back up" >"$c/bench/src/file.txt"
cp "$build/app/Backup.exe" "$c/bench/Backup.exe"
[ -z "$baseline" ] || cp "$baseline" "$c/bench/Baseline.exe"
cp "$build/bench/bench_minimal.exe" "$c/bench/minimal.exe"
cp "$build/bench/startup_probe.exe" "$c/bench/probe.exe"

wine_xvfb || { echo "bench: Xvfb did not start" >&2; exit 1; }
wineserver -p

results="$box/results"
mkdir -p "$results"
probe() { # name exe class [--click src dst]
  local name=$1
  shift
  local line
  line=$(wine 'C:\bench\probe.exe' "$@" | tr -d '\r') || { echo "bench: $name: probe failed" >&2; exit 1; }
  echo "$line" >>"$results/$name"
}
minimal() { probe minimal 'C:\bench\minimal.exe' BenchMinimal; }
minimal_dlls() { BENCH_LOAD_DLLS=$(tr ' ' ';' <<<"$extra_dlls") probe minimal_dlls 'C:\bench\minimal.exe' BenchMinimal; }
backup() { probe backup 'C:\bench\Backup.exe' TForm7 --click 'C:\bench\src' 'C:\bench\dst'; }
earlier() { probe baseline 'C:\bench\Baseline.exe' TForm7 --click 'C:\bench\src' 'C:\bench\dst'; }
programs=(minimal minimal_dlls backup)
[ -z "$baseline" ] || programs+=(earlier)
# One start of each, the order turned by one place each round.
round() {
  local n=${#programs[@]} k
  for ((k = 0; k < n; k++)); do "${programs[$(((k + (n - $1 % n) % n) % n))]}" || return 1; done
}

# One start of each first, not counted: the first start of a program loads its pages from disk.
# Then rounds in turning order, so that no program always comes first or after the same one.
round 0 && rm -f "$results"/*
for ((i = 0; i < runs; i++)); do round "$i"; done

# The working set is steady from run to run: three starts per extra DLL on its own tell each one's part.
for dll in $extra_dlls; do
  for ((i = 0; i < 3; i++)); do BENCH_LOAD_DLLS=$dll probe "dll-$dll" 'C:\bench\minimal.exe' BenchMinimal; done
done

size=$(stat -c %s "$exe")
python3 - "$results" "$runs" "$size" "$dlls" "$extra_dlls" "$baseline" <<'EOF'
import os, re, statistics, sys
results, runs, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
dlls, extra_dlls, baseline = sys.argv[4].split(), sys.argv[5].split(), sys.argv[6]

def column(name, key):
    values = []
    for line in open(f"{results}/{name}"):
        found = re.search(rf"\b{key}=([0-9.]+)", line)
        if found:
            values.append(float(found.group(1)))
    return values

def line(what, unit, a, b=None, goal=None, names=("Backup", "minimal")):
    def stats(name, values):
        return (f"{name:<13} {statistics.median(values):9.1f} {unit}"
                f"  (min {min(values):.1f}, max {max(values):.1f}, n={len(values)})")
    text = f"{what:<28} {stats(names[0], a)}"
    if b is not None:
        ratio = statistics.median(a) / statistics.median(b)
        verdict = "" if goal is None else f"  goal <= {goal:.2f}: {'met' if ratio <= goal else 'MISSED'}"
        text += f"\n{'':<28} {stats(names[1], b)}  ratio {ratio:.2f}{verdict}"
    print(text)

print(f"Medians of {runs} alternating runs each, one Wine prefix, wineserver -p, own Xvfb display")
line("start-up to idle window", "ms", column("backup", "startup_ms"), column("minimal", "startup_ms"), 1.15)
line("  of which: until shown", "ms", column("backup", "shown_ms"), column("minimal", "shown_ms"))
line("peak working set", "KiB", column("backup", "peak_ws_kb"), column("minimal", "peak_ws_kb"), 1.20)
print(f"Where it goes: the minimal window loading the DLLs Backup.exe imports beyond its own ({' '.join(extra_dlls)}):")
with_dlls = ("minimal+DLLs", "minimal")
line("  start-up to idle window", "ms", column("minimal_dlls", "startup_ms"), column("minimal", "startup_ms"), names=with_dlls)
line("  peak working set", "KiB", column("minimal_dlls", "peak_ws_kb"), column("minimal", "peak_ws_kb"), names=with_dlls)
base = statistics.median(column("minimal", "peak_ws_kb"))
for dll in extra_dlls:
    ws = statistics.median(column(f"dll-{dll}", "peak_ws_kb"))
    print(f"  working set with {dll:<14} alone: {ws:8.0f} KiB  (+{ws - base:.0f} KiB, n=3)")
line("Fazer Backup -> archiver", "ms", column("backup", "click_ms"))
if baseline:
    print(f"Beside the earlier build {baseline}, in the same rounds, in turning order:")
    before = ("Backup", "earlier")
    line("  start-up to idle window", "ms", column("backup", "startup_ms"), column("baseline", "startup_ms"), names=before)
    line("  peak working set", "KiB", column("backup", "peak_ws_kb"), column("baseline", "peak_ws_kb"), names=before)
    line("  Fazer Backup -> archiver", "ms", column("backup", "click_ms"), column("baseline", "click_ms"), names=before)
    print(f"  Backup.exe size {size} bytes, earlier {os.path.getsize(baseline)} bytes")
system = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
          "comctl32.dll", "comdlg32.dll", "advapi32.dll", "msvcrt.dll", "shlwapi.dll", "uxtheme.dll",
          "version.dll", "psapi.dll", "ws2_32.dll", "uuid.dll", "imm32.dll", "winmm.dll", "ntdll.dll"}
other = [d for d in dlls if d.lower() not in system and not d.lower().startswith("api-ms-win-")]
print(f"Backup.exe size             {size} bytes ({size / 1024:.0f} KiB)  goal < 300 KB (300 000 bytes): {'met' if size < 300000 else 'MISSED'}")
print(f"Backup.exe DLL imports      {' '.join(dlls)}  beyond Windows' own: {', '.join(other) if other else 'none'}")
EOF
