#!/usr/bin/env bash
# The stand-in archiver against Info-ZIP's zip -r -6 and 7-Zip's ZIP writer (-mx=1, its fastest
# mode, and -mx=5, its default) on the same generated trees: wall time, archive size and peak
# memory, side by side in one run.
#   bench/archiver.sh [ARCHIVER_EXE]        (default: build/windows/tools/archiver/archiver.exe)
# Env: BENCH_BASELINE (an earlier build's archiver.exe, run beside it on the same trees: its rows
# are "baseline", and each of its archives is compared byte for byte with the one ARCHIVER_EXE
# made with the same threads), BENCH_SIZES_MB (default "100 1000"), BENCH_7Z_LEVELS (default "1 5"; empty: no 7-Zip rows),
# BENCH_DIR (trees and archives; default a temp folder,
# trees are kept there between runs when given), BACKUP_WINE_TEMPLATE (a prefix to copy),
# BENCH_REUSE (default 1: also the runs of one series, one thread, each build in a folder of its
# own: a first run, a second over the unchanged tree, and a third after 1 % of the files were
# rewritten (same sizes), which are put back afterwards; the table of the series gives each run's
# time and CPU against its first run's, the first runs of both builds against each other, and
# what share of the tree's bytes the 1 % held), BENCH_SMALL_FILES (default 0: a tree of
# that many files of about 30 bytes, "small" in the table, with zip and the series' runs only),
# BENCH_INVOICES (default 0: a tree of that many invoice-like XML files of about 53 bytes,
# "invoices" in the table, where the headers outweigh the data: zip -r -1 and 7-Zip's -mx=1 beside
# both builds at all threads, BENCH_ROUNDS times (default 3) in turns, then the series' runs).
# BENCH_PLAIN (default 1; 0: none of the rows above, nor the one-thread series: only the
# destinations), BENCH_DESTS (default "100/local 100/100 100/50 100/12 1000/local 1000/50
# 1000/12": SIZE/SPEED pairs, each build's series on the SIZE MB tree with its destination at
# SPEED MB/s through bench/throttle.py, or "local", the caches emptied before each run; empty:
# none; needs root; the series there has one more unchanged run, with the kept archive's
# read-through due: ConferirACadaDias=0), BENCH_DEST_THREADS (default 2), BENCH_DEST_UNTIL (a
# time `date -d` reads: the pairs not started by then are left out, and named; list the ones
# you would give up first last).
#
# The archiver runs under Wine in a prefix of its own whose wineserver is already up, so its wall
# time includes starting the Windows process but not booting a prefix. Its peak memory is given
# twice: the Linux process's maximum RSS (/usr/bin/time) and the peak working set the program reads
# itself (GetProcessMemoryInfo, printed when ARCHIVER_STATS is set). Only the test build prints
# those statistics: with the shipped archiver.exe the columns the program measures itself (inside,
# test, thr, WS) show "-"; pass build/windows/tools/archiver/archiver-test.exe for them (a build
# from before the test build printed them from archiver.exe, so it serves as BENCH_BASELINE).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
exe=$(realpath "${1:-$repo/build/windows/tools/archiver/archiver.exe}")
[ -f "$exe" ] || { echo "bench: no archiver at $exe (build it first)" >&2; exit 2; }
baseline=${BENCH_BASELINE:+$(realpath "$BENCH_BASELINE")}
[ -z "$baseline" ] || [ -f "$baseline" ] || { echo "bench: no baseline at $BENCH_BASELINE" >&2; exit 2; }
sizes=${BENCH_SIZES_MB:-100 1000}
sevenzip_levels=${BENCH_7Z_LEVELS-1 5}
for tool in zip unzip 7z wine python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done

if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/archiver-bench.XXXXXX")
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/archiver-bench-prefix.XXXXXX")
. "$repo/scripts/wine-lib.sh"
. "$repo/bench/slowdest.sh"
wine_env "$prefix/prefix"
export DISPLAY= # -quiet: the archiver opens no window
cleanup() {
  slowdest_close
  wine_stop
  rm -rf "$prefix"
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
wine_prefix "$WINEPREFIX"
# The prefix's own wineserver, in the foreground so that its CPU time can be read: file opens and
# other system calls of the Windows process are partly served there.
wineserver -f -p 300 &
server_pid=$!
wine "$exe" -quiet >/dev/null 2>&1 || true # starts the prefix's services before timing
server_cpu() { # user + system seconds of our wineserver so far
  awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$server_pid/stat"
}

# A tree of about SIZE MB: thousands of small files (text and binary) in nested folders and a few
# large ones: text, noise, and structured records.
make_tree() { # DIR SIZE_MB
  PYTHONPATH="$repo/bench" python3 - "$1" "$2" <<'EOF'
import os, random, sys, treegen
root, size_mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(size_mb)
def text(n):
    return treegen.text(rng, n)
block = text(4 << 20)
small_count = 2000 + 3 * size_mb
small_total = 0
for i in range(small_count):
    d = os.path.join(root, "Dados", f"pasta{i % 40:02d}", f"sub{i % 7}")
    os.makedirs(d, exist_ok=True)
    n = rng.randint(200, 16000)
    data = text(n) if i % 4 else rng.randbytes(n)
    with open(os.path.join(d, f"arquivo {i:05d}.{'txt' if i % 4 else 'bin'}"), "wb") as f:
        f.write(data)
    small_total += n
rest = size_mb * 1000000 - small_total
treegen.large_files(os.path.join(root, "Dados", "grandes"), rest, rng, block)
EOF
}

make_small_tree() { # DIR COUNT: COUNT files of about 30 bytes, 500 to a folder
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(root, "Dados", f"notas{i // 500:04d}")
    if i % 500 == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"nfe{i:07d}.xml"), "wb") as f:
        f.write(f"<nfe n='{i:07d}' v='{(i * 7919) % 100000:05d}'/>\n".encode())
EOF
}

field() { sed -n "s/.*$1: *//p" "$2" | tail -n 1; }
cpu_of() { # user + system seconds from a /usr/bin/time -v report
  python3 -c 'import sys; print(float(sys.argv[1]) + float(sys.argv[2]))' \
    "$(field 'User time (seconds)' "$1")" "$(field 'System time (seconds)' "$1")"
}
wall_seconds() { # "h:mm:ss" or "m:ss.cc" -> seconds
  python3 -c 'import sys; p=[float(x) for x in sys.argv[1].split(":")]; print(sum(v*60**i for i,v in enumerate(reversed(p))))' "$1"
}

measure() { # NAME: fields of $out/NAME.time -> "wall cpu rss_kb"
  echo "$(wall_seconds "$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)' "$out/$1.time")")" \
    "$(cpu_of "$out/$1.time")" "$(field 'Maximum resident set size (kbytes)' "$out/$1.time")"
}

# One run of a build under Wine, its row added: NAME PROGRAM THREADS(0 = all) ARCHIVE_PATH_STEM
run_archiver() {
  local name=$1 program=$2 threads=$3 stem=$4
  mkdir -p "$(dirname "$stem")"
  local server_before server_after wall cpu rss stats inside tested peak_ws used archive tag
  tag=${name//\//-}
  server_before=$(server_cpu)
  ARCHIVER_STATS=1 ARCHIVER_THREADS=$([ "$threads" = 0 ] && echo "" || echo "$threads") \
    /usr/bin/time -v -o "$out/$tag.time" \
    wine "$program" a -quiet "Z:${stem//\//\\}" "Z:${tree//\//\\}\\Dados" 2>"$out/$tag.err"
  server_after=$(server_cpu)
  archive=$(sed -n 's/^archive created: Z://p' "$out/$tag.err" | tr '\\' / | tr -d '\r')
  [ -n "$archive" ] || archive=$stem.zip
  unzip -tqq "$archive" >/dev/null || { echo "bench: $archive does not test clean" >&2; exit 1; }
  read -r wall cpu rss <<<"$(measure "$tag")"
  stats=$(grep 'archiver statistics' "$out/$tag.err")
  inside=$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' <<<"$stats")
  tested=$(sed -n 's/.* test_seconds=\([0-9.]*\).*/\1/p' <<<"$stats")
  peak_ws=$(sed -n 's/.*peak_working_set_kb=\([0-9]*\).*/\1/p' <<<"$stats")
  used=$(sed -n 's/.*threads=\([0-9]*\).*/\1/p' <<<"$stats")
  cpu=$(python3 -c 'import sys; print(float(sys.argv[1]) + float(sys.argv[3]) - float(sys.argv[2]))' \
    "$cpu" "$server_before" "$server_after")
  rows+=("$size $files $name $used $wall $inside ${tested:--} $cpu $rss $peak_ws $(stat -c %s "$archive")")
  echo "bench: $size, $name: $stats" >&2
  last_archive=$archive
}

# A file is recorded as stable only when its times are a few seconds older than the run: a tree
# just made (or changed) waits until it is.
wait_stable() {
  python3 - "$tree/Dados" <<'EOF'
import os, sys, time
newest = max(os.stat(os.path.join(d, f)).st_ctime for d, _, fs in os.walk(sys.argv[1]) for f in fs)
while time.time() < newest + 4:
    time.sleep(0.1)
EOF
}

check_archive() { # ARCHIVE: it holds the tree's names and every file byte for byte
  python3 - "$tree/Dados" "$1" <<'EOF'
import sys, zipfile, os
root, archive = sys.argv[1], sys.argv[2]
names = set()
with zipfile.ZipFile(archive) as z:
    for i in z.infolist():
        names.add(i.filename.rstrip("/"))
        if not i.is_dir():
            with z.open(i) as f, open(os.path.join(os.path.dirname(root), i.filename), "rb") as g:
                while True:
                    a, b = f.read(1 << 20), g.read(1 << 20)
                    if a != b:
                        sys.exit(f"bench: {archive} differs from the tree at {i.filename}")
                    if not a:
                        break
base = os.path.dirname(root)
on_disk = {os.path.relpath(os.path.join(d, x), base) for d, ds, fs in os.walk(root) for x in ds + fs}
on_disk.add("Dados")
if on_disk != names:
    sys.exit(f"bench: {archive} does not hold the tree's names")
EOF
}

# 1 % of the files (every 100th by name) rewritten with the same sizes, the originals kept in
# $out/saved; prints "files_rewritten files bytes_rewritten bytes". restore_one_percent puts
# them back.
change_one_percent() {
  rm -rf "$out/saved" && mkdir -p "$out/saved"
  python3 - "$tree/Dados" "$out/saved" <<'EOF'
import os, sys, shutil
root, saved = sys.argv[1], sys.argv[2]
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs)
chosen = files[::100]
total = sum(os.path.getsize(f) for f in files)
rewritten = sum(os.path.getsize(f) for f in chosen)
# What the 1 % run compresses again: files and bytes of the tree's.
print(f"{len(chosen)} {len(files)} {rewritten} {total}")
for n, path in enumerate(chosen):
    keep = os.path.join(saved, f"{n:07d}")
    shutil.copy2(path, keep)
    with open(keep + ".path", "w") as p:
        p.write(path)
    with open(path, "r+b") as f:
        first = f.read(1)
        if first:
            f.seek(0)
            f.write(bytes([first[0] ^ 0x20]))
EOF
}
restore_one_percent() {
  python3 - "$out/saved" <<'EOF'
import os, sys, shutil
saved = sys.argv[1]
for name in os.listdir(saved):
    if name.endswith(".path"):
        shutil.copy2(os.path.join(saved, name[:-5]), open(os.path.join(saved, name)).read())
EOF
  rm -rf "$out/saved"
}

# The series' runs of each build on one tree, one thread: a first run, a second over the unchanged
# tree (its archive compared with the tree, byte for byte), and a third after 1 % of the files
# were rewritten with the same sizes (put back at the end).
series_runs() {
  local writers=(new) w program
  [ -z "$baseline" ] || writers+=(base)
  wait_stable
  for w in "${writers[@]}"; do
    program=$([ "$w" = new ] && echo "$exe" || echo "$baseline")
    rm -rf "$out/series-$w"
    run_archiver "$w/1st" "$program" 1 "$out/series-$w/b"
    run_archiver "$w/2nd" "$program" 1 "$out/series-$w/b"
    check_archive "$last_archive"
  done
  rewritten[$size]=$(change_one_percent)
  for w in "${writers[@]}"; do
    program=$([ "$w" = new ] && echo "$exe" || echo "$baseline")
    run_archiver "$w/1%" "$program" 1 "$out/series-$w/b"
    rm -rf "$out/series-$w"
  done
  restore_one_percent
}

# One row per writer and tree: size files writer threads wall inside test cpu rss_kb ws_kb bytes
rows=()
declare -A rewritten # per tree: "files_rewritten files bytes_rewritten bytes" of the 1 % run
use_tree() { # SIZE: sets tree, files, out (emptied); the tree made once
  size=$1
  tree=$work/tree-$size
  if [ ! -f "$tree/.complete" ]; then
    echo "bench: making a tree of $size MB in $tree" >&2
    rm -rf "$tree" && mkdir -p "$tree"
    make_tree "$tree" "$size"
    touch "$tree/.complete"
  fi
  files=$(find "$tree/Dados" -type f | wc -l)
  out=$work/out-$size
  rm -rf "$out" && mkdir -p "$out"
}
[ "${BENCH_PLAIN:-1}" = 1 ] || sizes=""
for size in $sizes; do
  use_tree "$size"
  tar cf - -C "$tree" Dados | cat >/dev/null # same warm cache for all

  (cd "$tree" && /usr/bin/time -v -o "$out/zip.time" zip -r -6 -q "$out/info-zip.zip" Dados)
  read -r wall cpu rss <<<"$(measure zip)"
  rows+=("$size $files zip-r-6 1 $wall - - $cpu $rss - $(stat -c %s "$out/info-zip.zip")")
  rm -f "$out/info-zip.zip"

  for level in $sevenzip_levels; do
    name=7z-mx$level
    (cd "$tree" && /usr/bin/time -v -o "$out/$name.time" \
      7z a -tzip -mx="$level" -mmt=2 -bd -bso0 -bsp0 "$out/$name.zip" Dados)
    read -r wall cpu rss <<<"$(measure "$name")"
    rows+=("$size $files 7z-mx$level 2 $wall - - $cpu $rss - $(stat -c %s "$out/$name.zip")")
    rm -f "$out/$name.zip"
  done

  for threads in 0 1; do
   for writer in archiver ${baseline:+baseline}; do
    name=$writer-t$threads
    program=$([ "$writer" = archiver ] && echo "$exe" || echo "$baseline")
    mkdir -p "$out/$name"
    server_before=$(server_cpu)
    ARCHIVER_STATS=1 ARCHIVER_THREADS=$([ $threads = 0 ] && echo "" || echo $threads) \
      /usr/bin/time -v -o "$out/$name.time" \
      wine "$program" a -quiet "Z:${out//\//\\}\\$name\\result" "Z:${tree//\//\\}\\Dados" \
      2>"$out/$name.err"
    server_after=$(server_cpu)
    archive=$out/$name/result.zip
    unzip -tqq "$archive" >/dev/null || { echo "bench: $archive does not test clean" >&2; exit 1; }
    read -r wall cpu rss <<<"$(measure "$name")"
    stats=$(grep 'archiver statistics' "$out/$name.err" || true)
    inside=$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' <<<"$stats")
    tested=$(sed -n 's/.* test_seconds=\([0-9.]*\).*/\1/p' <<<"$stats")
    peak_ws=$(sed -n 's/.*peak_working_set_kb=\([0-9]*\).*/\1/p' <<<"$stats")
    used=$(sed -n 's/.*threads=\([0-9]*\).*/\1/p' <<<"$stats")
    inside=${inside:--} peak_ws=${peak_ws:--} used=${used:--} # no statistics: the shipped exe
    cpu=$(python3 -c 'import sys; print(float(sys.argv[1]) + float(sys.argv[3]) - float(sys.argv[2]))' \
      "$cpu" "$server_before" "$server_after")
    rows+=("$size $files $writer $used $wall $inside ${tested:--} $cpu $rss $peak_ws $(stat -c %s "$archive")")
    echo "bench: $size MB, $writer, $used thread(s): $stats" >&2
    if [ "$writer" = baseline ]; then
      if cmp -s "$archive" "$out/archiver-t$threads/result.zip"; then
        echo "bench: $size MB, $used thread(s): the archives of both builds are identical" >&2
      else
        echo "bench: $size MB, $used thread(s): the archives of both builds DIFFER" >&2
      fi
      rm -f "$archive" "$out/archiver-t$threads/result.zip"
    fi
    [ -n "$baseline" ] || rm -f "$archive"
   done
  done
  [ "${BENCH_REUSE:-1}" != 1 ] || series_runs
done

# --- Destinations of a given speed ------------------------------------------------------------
# Each build's series (a first run into an empty folder, a second over the unchanged tree, a third
# over it again with the periodic read-through of the kept archive due, a fourth after 1 % of the
# files were rewritten) with the destination folder at SPEED MB/s (bench/throttle.py: reads and
# writes share the rate, the page cache stays on) or on this disk ("local"), the kernel's caches
# emptied before each run. Every archive is compared with its tree, byte for byte, through the
# backing folder (at no cost of the rate); so is the archive an unchanged run kept as the current
# backup instead of writing one.
dests=${BENCH_DESTS-100/local 100/100 100/50 100/12 1000/local 1000/50 1000/12}
dest_threads=${BENCH_DEST_THREADS:-2}
dest_rows=() # size speed build step wall cpu read_bytes written_bytes load archive_bytes did
# The settings file the archiver reads (C:\ProgramData\Backup\Compactador.ini of the prefix): the
# run where the read-through is due has ConferirACadaDias=0 in it (a build that does not know the
# key notes it on stderr and keeps its defaults: that run is one more unchanged run), the others
# the file the prefix had (none: the defaults, a read-through every 7 days).
settings_file=$WINEPREFIX/drive_c/ProgramData/Backup/Compactador.ini
check_due() { # on | off
  if [ "$1" = on ]; then
    mkdir -p "$(dirname "$settings_file")"
    [ ! -e "$settings_file" ] || [ -e "$settings_file.bench" ] || mv "$settings_file" "$settings_file.bench"
    printf '[Compactador]\r\nConferirACadaDias=0\r\n' >"$settings_file"
  else
    rm -f "$settings_file"
    [ ! -e "$settings_file.bench" ] || mv "$settings_file.bench" "$settings_file"
  fi
}
dest_run() { # SPEED BUILD STEP PROGRAM
  local speed=$1 build=$2 step=$3 program=$4 stem before after load wall cpu rss archive tag did
  local server_before server_after r0 w0 r1 w1 zips
  stem=$slowdest_dir/$build/b tag=d$speed-$build-$step
  mkdir -p "$slowdest_dir/$build"
  zips=$(ls "$slowdest_files/$build" | grep -c '\.zip$' || true)
  slowdest_cold
  load=$(cut -d' ' -f1 /proc/loadavg)
  before=$(slowdest_counts)
  server_before=$(server_cpu)
  ARCHIVER_STATS=1 ARCHIVER_THREADS=$([ "$dest_threads" = 0 ] && echo "" || echo "$dest_threads") \
    /usr/bin/time -v -o "$out/$tag.time" \
    wine "$program" a -quiet "Z:${stem//\//\\}" "Z:${tree//\//\\}\\Dados" 2>"$out/$tag.err" ||
    { echo "bench: $tag failed: $(tail -n 3 "$out/$tag.err")" >&2; exit 1; }
  server_after=$(server_cpu)
  after=$(slowdest_counts)
  # What the run did: wrote an archive, or found nothing changed and kept the newest one (and
  # read it through when that was due).
  did=wrote
  archive=$(sed -n 's/^archive created: Z://p' "$out/$tag.err" | tr '\\' / | tr -d '\r')
  if [ -z "$archive" ]; then
    did=kept
    archive=$(sed -n 's/^nothing changed since .*, which stays the current backup: Z://p' \
      "$out/$tag.err" | tr '\\' / | tr -d '\r')
    ! grep -q '^the current backup was read through and checked: ' "$out/$tag.err" || did=kept+checked
  fi
  [ -n "$archive" ] || { echo "bench: $tag names no archive" >&2; exit 1; }
  [ "$did" = wrote ] || [ "$(ls "$slowdest_files/$build" | grep -c '\.zip$' || true)" = "$zips" ] ||
    { echo "bench: $tag kept the newest archive but the folder's archives changed" >&2; exit 1; }
  ! grep -q '^note: .*ConferirACadaDias' "$out/$tag.err" || did=$did,key-unknown
  archive=$slowdest_files${archive#"$slowdest_dir"}
  unzip -tqq "$archive" >/dev/null || { echo "bench: $archive does not test clean" >&2; exit 1; }
  check_archive "$archive"
  read -r wall cpu rss <<<"$(measure "$tag")"
  cpu=$(python3 -c 'import sys; print(float(sys.argv[1]) + float(sys.argv[3]) - float(sys.argv[2]))' \
    "$cpu" "$server_before" "$server_after")
  read -r r0 w0 <<<"$before"
  read -r r1 w1 <<<"$after"
  dest_rows+=("$size $speed $build $step $wall $cpu $((r1 - r0)) $((w1 - w0)) $load $(stat -c %s "$archive") $did")
  echo "bench: $size MB at $speed, $build $step: ${wall}s, read $(((r1 - r0) / 1000000)) MB," \
    "written $(((w1 - w0) / 1000000)) MB, load $load, $did; row: ${dest_rows[-1]}" >&2
}
[ -z "$dests" ] || dest_uptime_before=$(uptime)
dest_until=${BENCH_DEST_UNTIL:+$(date -d "$BENCH_DEST_UNTIL" +%s)}
dests_left_out=()
for pair in $dests; do
  if [ -n "$dest_until" ] && [ "$(date +%s)" -ge "$dest_until" ]; then
    dests_left_out+=("$pair")
    echo "bench: $pair left out: BENCH_DEST_UNTIL ($BENCH_DEST_UNTIL) has passed" >&2
    continue
  fi
  pair_start=$(date +%s)
  use_tree "${pair%%/*}"
  speed=${pair#*/}
  dest=$work/dest-$speed
  rm -rf "$dest" "$dest.backing"
  slowdest_open "$speed" "$dest" || exit 2
  writers=(new) && [ -z "$baseline" ] || writers+=(base)
  wait_stable
  for w in "${writers[@]}"; do
    program=$([ "$w" = new ] && echo "$exe" || echo "$baseline")
    dest_run "$speed" "$w" 1st "$program"
    dest_run "$speed" "$w" 2nd "$program"
    check_due on
    dest_run "$speed" "$w" chk "$program"
    check_due off
  done
  change_one_percent >/dev/null
  for w in "${writers[@]}"; do
    program=$([ "$w" = new ] && echo "$exe" || echo "$baseline")
    dest_run "$speed" "$w" 1% "$program"
  done
  restore_one_percent
  slowdest_close
  rm -rf "$dest" "$dest.backing" "$dest.counts" "$dest.log"
  echo "bench: $pair took $(($(date +%s) - pair_start)) s, both builds, the checks included" >&2
done

small=${BENCH_SMALL_FILES:-0}
if [ "$small" -gt 0 ]; then
  size=small
  tree=$work/tree-small-$small
  if [ ! -f "$tree/.complete" ]; then
    echo "bench: making a tree of $small small files in $tree" >&2
    rm -rf "$tree" && mkdir -p "$tree"
    make_small_tree "$tree" "$small"
    touch "$tree/.complete"
  fi
  files=$(find "$tree/Dados" -type f | wc -l)
  out=$work/out-small
  rm -rf "$out" && mkdir -p "$out"
  tar cf - -C "$tree" Dados | cat >/dev/null
  (cd "$tree" && /usr/bin/time -v -o "$out/zip.time" zip -r -6 -q "$out/info-zip.zip" Dados)
  read -r wall cpu rss <<<"$(measure zip)"
  rows+=("$size $files zip-r-6 1 $wall - - $cpu $rss - $(stat -c %s "$out/info-zip.zip")")
  rm -f "$out/info-zip.zip"
  series_runs
fi

invoices=${BENCH_INVOICES:-0}
if [ "$invoices" -gt 0 ]; then
  size=invoices
  tree=$work/tree-invoices-$invoices
  if [ ! -f "$tree/.complete" ]; then
    echo "bench: making a tree of $invoices invoices in $tree" >&2
    rm -rf "$tree" && mkdir -p "$tree"
    PYTHONPATH="$repo/bench" python3 -c 'import random, sys, treegen
treegen.invoices(sys.argv[1], int(sys.argv[2]), random.Random(int(sys.argv[2])))' "$tree" "$invoices"
    touch "$tree/.complete"
  fi
  files=$(find "$tree/Dados" -type f | wc -l)
  out=$work/out-invoices
  rm -rf "$out" && mkdir -p "$out"
  tar cf - -C "$tree" Dados | cat >/dev/null
  (cd "$tree" && /usr/bin/time -v -o "$out/zip.time" zip -r -1 -q "$out/info-zip.zip" Dados)
  read -r wall cpu rss <<<"$(measure zip)"
  rows+=("$size $files zip-r-1 1 $wall - - $cpu $rss - $(stat -c %s "$out/info-zip.zip")")
  rm -f "$out/info-zip.zip"
  (cd "$tree" && /usr/bin/time -v -o "$out/7z-mx1.time" \
    7z a -tzip -mx=1 -mmt=2 -bd -bso0 -bsp0 "$out/7z-mx1.zip" Dados)
  read -r wall cpu rss <<<"$(measure 7z-mx1)"
  rows+=("$size $files 7z-mx1 2 $wall - - $cpu $rss - $(stat -c %s "$out/7z-mx1.zip")")
  rm -f "$out/7z-mx1.zip"
  for round in $(seq "${BENCH_ROUNDS:-3}"); do
    for writer in archiver ${baseline:+baseline}; do
      program=$([ "$writer" = archiver ] && echo "$exe" || echo "$baseline")
      rm -rf "$out/$writer"
      run_archiver "$writer" "$program" 0 "$out/$writer/result"
      rm -rf "$out/$writer"
    done
  done
  [ "${BENCH_REUSE:-1}" != 1 ] || series_runs
fi

echo
echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $(wine --version); $(zip -v | sed -n 2p | cut -c1-28); 7-Zip $(7z i | sed -n 's/^7-Zip.* \([0-9][0-9.]*\) *:.*/\1/p' | head -n 1)"
echo "s = wall seconds (archiver: of 'wine archiver.exe'; inside: as the program measures itself;"
echo "test: of that, the test of the written archive before it is named);"
echo "cpu = user+system seconds (archiver: its process plus its wineserver); RSS = Linux peak RSS;"
echo "WS = peak working set seen by the program; x zip = this writer / zip -r -6 of the same tree (-1 on the invoices)"
for size in "${!rewritten[@]}"; do
  rows+=("$size - rewritten ${rewritten[$size]} - - - - -")
done
[ ${#rows[@]} -eq 0 ] || printf '%s\n' "${rows[@]}" | python3 -c "$(cat <<'EOF'
import sys
rows = [l.split() for l in sys.stdin if l.strip()]
rewritten = {r[0]: [int(x) for x in r[3:7]] for r in rows if r[2] == "rewritten"}
rows = [r for r in rows if r[2] != "rewritten"]
zip_of = {r[0]: r for r in rows if r[2] in ("zip-r-6", "zip-r-1")}
mb = lambda kb: "-" if kb == "-" else f"{int(kb) / 1024:.1f}"
print(f"{'input':<8} {'files':<6} {'writer':<9} {'thr':<3} {'s':<6} {'inside':<6} {'test':<5} {'cpu':<6} "
      f"{'RSS MB':<6} {'WS MB':<6} {'bytes':<11} {'time x':<6} {'cpu x':<6} {'size x':<7}")
for size, files, writer, thr, wall, inside, test, cpu, rss, ws, nbytes in rows:
    z = zip_of[size]
    inside = inside if inside == "-" else f"{float(inside):.2f}"
    test = test if test == "-" else f"{float(test):.2f}"
    label = size + (" MB" if size.isdigit() else "")
    print(f"{label:<8} {files:<6} {writer:<9} {thr:<3} {float(wall):<6.2f} {inside:<6} {test:<5} "
          f"{float(cpu):<6.2f} {mb(rss):<6} {mb(ws):<6} {nbytes:<11} "
          f"{float(wall) / float(z[4]):<6.2f} {float(cpu) / float(z[7]):<6.2f} "
          f"{int(nbytes) / int(z[10]):<7.4f}")
runs = {(r[0], r[2]): r for r in rows}
firsts = [(s, w[:-4]) for (s, w) in runs if w.endswith("/1st")]
if firsts:
    print()
    print("Series, one thread: each run against the same build's first run of the series "
          "(time: wall seconds; cpu: process plus wineserver)")
    print(f"{'input':<7} {'build':<5} {'1st s':<7} {'2nd s':<7} {'2nd/1st':<8} {'cpu 2nd/1st':<12} "
          f"{'1% s':<7} {'1%/1st':<7} {'cpu 1%/1st':<11} {'WS 2nd MB':<9}")
    for size, b in firsts:
        first, second, changed = (runs[(size, b + k)] for k in ("/1st", "/2nd", "/1%"))
        label = size + (" MB" if size.isdigit() else "")
        print(f"{label:<7} {b:<5} {float(first[4]):<7.2f} {float(second[4]):<7.2f} "
              f"{float(second[4]) / float(first[4]):<8.2f} "
              f"{float(second[7]) / float(first[7]):<12.2f} {float(changed[4]):<7.2f} "
              f"{float(changed[4]) / float(first[4]):<7.2f} "
              f"{float(changed[7]) / float(first[7]):<11.2f} {mb(second[9]):<9}")
    for size, b in firsts:
        if b == "new" and (size, "base/1st") in runs:
            new, base = runs[(size, "new/1st")], runs[(size, "base/1st")]
            label = size + (" MB" if size.isdigit() else "")
            print(f"First run on {label}, new / base: time {float(new[4]) / float(base[4]):.2f}, "
                  f"cpu {float(new[7]) / float(base[7]):.2f}")
    for size, (n, files, nbytes, total) in rewritten.items():
        label = size + (" MB" if size.isdigit() else "")
        print(f"1 % run on {label}: {n} of {files} files rewritten (every 100th by name), "
              f"{nbytes} of {total} bytes ({100 * nbytes / total:.2f} %)")
EOF
)"
if [ ${#dest_rows[@]} -gt 0 ]; then
  echo
  echo "Destinations of a given speed ($dest_threads thread(s); the caches emptied before each run):"
  echo "each run's wall seconds, x = against the same build's first run at that destination, r/w = MB"
  echo "read from and written to the destination during the run; 2nd: unchanged, within the read-through"
  echo "period; chk: unchanged, ConferirACadaDias=0; 1%: 1 % of the files rewritten. did = what the 2nd"
  echo "and chk runs did: w = wrote an archive, k = kept the newest one, kc = kept it and read it"
  echo "through, ? = the build does not know ConferirACadaDias; load = 1-minute load average at each"
  echo "run's start (1st/2nd/chk/1%); archive = the first run's archive"
  echo "Machine: $(nproc) cores; before the destinations: $dest_uptime_before; after: $(uptime)"
  [ ${#dests_left_out[@]} -eq 0 ] || echo "Left out, BENCH_DEST_UNTIL ($BENCH_DEST_UNTIL) having passed: ${dests_left_out[*]}"
  printf '%s\n' "${dest_rows[@]}" | python3 -c "$(cat <<'EOF'
import sys
rows = [l.split() for l in sys.stdin if l.strip()]
runs = {(r[0], r[1], r[2], r[3]): r for r in rows}
mb = lambda n: f"{int(n) / 1e6:.0f}"
did = lambda r: {"wrote": "w", "kept": "k", "kept+checked": "kc"}[r[10].split(",")[0]] + \
    ("?" if "key-unknown" in r[10] else "")
print(f"{'input':<7} {'dest':<9} {'build':<5} {'1st s':<7} {'r/w MB':<9} {'2nd s':<7} {'x':<5} "
      f"{'r/w MB':<9} {'chk s':<7} {'x':<5} {'r/w MB':<9} {'1% s':<7} {'x':<5} {'r/w MB':<9} "
      f"{'did':<6} {'cpu 1st':<7} {'cpu 1%':<7} {'load':<23} {'archive':<10}")
seen = []
for r in rows:
    key = (r[0], r[1], r[2])
    if key in seen:
        continue
    seen.append(key)
    steps = [runs.get(key + (s,)) for s in ("1st", "2nd", "chk", "1%")]
    if None in steps:
        continue
    first, second, check, changed = steps
    t = lambda x: float(x[4])
    cell = lambda x: f"{t(x):<7.2f} {t(x) / t(first):<5.2f} {mb(x[6]) + '/' + mb(x[7]):<9}"
    dest = "local" if key[1] == "local" else key[1] + " MB/s"
    print(f"{key[0] + ' MB':<7} {dest:<9} {key[2]:<5} {t(first):<7.2f} "
          f"{mb(first[6]) + '/' + mb(first[7]):<9} {cell(second)} {cell(check)} {cell(changed)} "
          f"{did(second) + '/' + did(check):<6} {float(first[5]):<7.1f} {float(changed[5]):<7.1f} "
          f"{'/'.join(x[8] for x in steps):<23} {first[9]:<10}")
for r in rows:
    if r[2] == "new" and r[3] == "1st" and (r[0], r[1], "base", "1st") in runs:
        b = runs[(r[0], r[1], "base", "1st")]
        print(f"First run on {r[0]} MB at {r[1]}, new / base: {float(r[4]) / float(b[4]):.2f}; "
              f"archive bytes new {r[9]}, base {b[9]} ({int(r[9]) / int(b[9]):.4f})")
EOF
)"
fi
