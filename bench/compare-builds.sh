#!/usr/bin/env bash
# Two builds side by side, for a change that must not change what the programs do: the same
# archives byte for byte, the same windows to the pixel, the same texts and exit codes.
#   bench/compare-builds.sh A B          e.g.  bench/compare-builds.sh f237995 main
# A and B are each a git revision of this repository (checked out with `git worktree add` in a
# temp folder, built there with `cmake --preset windows` and `cmake --build --preset windows -j4
# --target archiver Backup`, and removed at the end), or a build already made: a Windows build
# folder (holding tools/archiver/archiver.exe and app/Backup.exe) or a source tree holding one in
# build/windows.
#
# Then, under Wine (each build in a prefix of its own, copied from one template, with the same
# paths for both, so that their texts can be compared as they are):
#  archives     one generated tree (about COMPARE_TREE_MB MB: small text and binary files in nested
#               folders, large text, noise and record files, files at the 64 KiB and 1 MiB
#               bounds, empty files and folders, non-ASCII, long, hidden and read-only names,
#               times from 1965 to 2110) archived by each build's archiver.exe with -quiet and
#               Backup's own -agDD-MMM-YYYY-HH-MM form, at each of COMPARE_THREADS
#               (ARCHIVER_THREADS), each run into an empty destination folder (so no earlier
#               archive is taken from). The two archives of a thread count are compared byte for
#               byte with only the run's time in the mark masked (the "YYYY-MM-DD HH:MM:SS" of
#               the first line of the archive's comment, which is the end of the file), and their
#               names with the date masked when the runs were in different minutes; the first
#               differing offset is named with the entry or record it falls in. The runs' stderr
#               and history lines are compared with the date in the name, the free space, the
#               history's time and duration masked. The tree's times are checked unchanged from
#               before the first run to after the last.
#  series       (the reuse of an earlier archive's entries) for each of COMPARE_SERIES_THREADS: each
#               build's first run into an empty folder (copia.zip, no -ag, so that the names'
#               numbers do not depend on the minute), a second over the unchanged tree into the
#               same folder (which takes the unchanged files from the first's archive), and a
#               third after 1 % of the files were rewritten with the same sizes; each run's
#               archive, stderr and history compared as above. Two builds from before the reuse
#               (before f237995) simply compress every file each time.
#  screenshots  Backup.exe's window taken by scripts/screenshot.sh of this checkout for both
#               builds (same template, display, DPI), with no settings file and with the same
#               C:\Clientes\BackupConfig.ini, at 96 and 144 DPI; differing pixels counted with
#               ImageMagick's `compare -metric AE`.
#  failures     command lines and settings that fail or warn (no arguments, which shows a box;
#               -quiet alone; unknown command and switch; no source; missing source; bad names;
#               a missing destination folder; a run without -quiet whose source is missing, which
#               shows a box; settings files with one and with several damaged lines): exit code,
#               stdout and stderr compared, and the boxes' pictures.
# Prints one line per case (equal / DIFFERENT, and where) and ends 0 when every case is equal,
# 1 when one differs, 2 when something could not be run.
#
# Env: COMPARE_OUT (folder for the raw outputs, kept; default a new /tmp/compare-builds.XXXXXX),
# COMPARE_PARTS (default "archives series screenshots failures"), COMPARE_TREE_MB (default 100),
# COMPARE_THREADS (default "1 2 4"), COMPARE_SERIES_THREADS (default "1 4"), COMPARE_BUILD_ALL=1
# (build every target, tests too, as `cmake --build --preset windows -j4` does), COMPARE_KEEP_ARCHIVES=1 (keep the archives in
# COMPARE_OUT; default: only those that differ), COMPARE_SERIES_SPEED (MB/s: the series'
# destination through bench/throttle.py at that speed, reads and writes sharing it, the caches
# emptied before each run; needs root; default this disk), BACKUP_WINE_TEMPLATE (a prefix to copy; default
# one made here, ~15 s).
# Needs wine, Xvfb, xdotool, ImageMagick (import, compare), python3, git, cmake, ninja, MinGW-w64.
#
# Time, measured on 8 cores shared with other builds (17 December 2026), at a load average of
# 2-4: 36-47 s to build each revision's two programs, then 148-159 s (tree and archives 33-34 s,
# series 51-58 s, screenshots 32-33 s, failures 31-34 s): 227-249 s from two revisions. At a load
# average of 10-15 the builds took 172-178 s each (8 minutes in all, before the series part).
set -uo pipefail

usage() { sed -n '2,4p' "$0" >&2; exit 2; }
[ $# -eq 2 ] || usage
repo=$(cd "$(dirname "$0")/.." && pwd)
parts=${COMPARE_PARTS:-archives series screenshots failures}
tree_mb=${COMPARE_TREE_MB:-100}
thread_counts=${COMPARE_THREADS:-1 2 4}
series_threads=${COMPARE_SERIES_THREADS:-1 4}
for tool in wine wineserver Xvfb xdotool import compare python3 git cmake; do
  command -v "$tool" >/dev/null || { echo "compare: $tool is needed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds-work.XXXXXX")
out=${COMPARE_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX")}
mkdir -p "$out"
out=$(cd "$out" && pwd)
summary=$out/summary.txt
: >"$summary"
worktrees=()
. "$repo/scripts/wine-lib.sh"
. "$repo/bench/slowdest.sh"
cleanup() {
  slowdest_close
  wine_sandbox_close >/dev/null 2>&1 || true
  local w
  for w in "${worktrees[@]}"; do git -C "$repo" worktree remove --force "$w" >/dev/null 2>&1; done
  git -C "$repo" worktree prune >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say() { echo "$*" | tee -a "$summary"; }
differ=0 broken=0
verdict() { # CASE equal|different|broken DETAIL
  local case=$1 kind=$2; shift 2
  case $kind in
    equal) say "$case: equal${*:+ ($*)}" ;;
    different) say "$case: DIFFERENT: $*"; differ=1 ;;
    *) say "$case: NOT RUN: $*"; broken=1 ;;
  esac
}
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# --- The two builds ---------------------------------------------------------------------------
label=() archiver=() backup=()
resolve() { # INDEX ARG: sets label, archiver, backup for build INDEX (0 = A, 1 = B)
  local i=$1 arg=$2 dir="" rev src start
  if [ -d "$arg" ]; then
    if [ -f "$arg/tools/archiver/archiver.exe" ]; then dir=$arg
    elif [ -f "$arg/build/windows/tools/archiver/archiver.exe" ]; then dir=$arg/build/windows
    else echo "compare: $arg holds no Windows build" >&2; return 1; fi
    dir=$(cd "$dir" && pwd)
    label[i]=$dir
  else
    rev=$(git -C "$repo" rev-parse --verify --quiet "$arg^{commit}") ||
      { echo "compare: $arg is neither a build folder nor a revision" >&2; return 1; }
    src=$work/src-$i
    git -C "$repo" worktree add --detach "$src" "$rev" >"$out/build-$i.log" 2>&1 ||
      { echo "compare: could not check out $arg (see $out/build-$i.log)" >&2; return 1; }
    worktrees+=("$src")
    start=$(date +%s)
    local targets=(--target archiver Backup)
    [ "${COMPARE_BUILD_ALL:-0}" != 1 ] || targets=()
    if ! (cd "$src" && cmake --preset windows && cmake --build --preset windows -j4 "${targets[@]}") \
          >>"$out/build-$i.log" 2>&1; then
      echo "compare: the build of $arg failed (see $out/build-$i.log)" >&2; return 1
    fi
    echo "compare: $arg ($(git -C "$repo" rev-parse --short "$rev")) built in $(( $(date +%s) - start )) s" >&2
    dir=$src/build/windows
    label[i]="$arg ($(git -C "$repo" rev-parse --short "$rev"))"
  fi
  archiver[i]=$dir/tools/archiver/archiver.exe
  backup[i]=$dir/app/Backup.exe
  [ -f "${backup[i]}" ] || { echo "compare: no Backup.exe in $dir" >&2; return 1; }
  cp "${archiver[i]}" "$work/archiver-$i.exe" && cp "${backup[i]}" "$work/Backup-$i.exe"
  archiver[i]=$work/archiver-$i.exe backup[i]=$work/Backup-$i.exe
}
resolve 0 "$1" || exit 2
resolve 1 "$2" || exit 2
say "A: ${label[0]}"
say "B: ${label[1]}"
say "archiver.exe: $(stat -c %s "${archiver[0]}") / $(stat -c %s "${archiver[1]}") bytes;" \
    "Backup.exe: $(stat -c %s "${backup[0]}") / $(stat -c %s "${backup[1]}") bytes"

if [ -z "${BACKUP_WINE_TEMPLATE:-}" ] || [ ! -f "$BACKUP_WINE_TEMPLATE/system.reg" ]; then
  echo "compare: making a Wine prefix template" >&2
  "$repo/scripts/wine-template.sh" "$work/template" >/dev/null || { echo "compare: no template" >&2; exit 2; }
  export BACKUP_WINE_TEMPLATE=$work/template
fi

close_box_sandbox() { wine_sandbox_close; export HOME=$saved_home; }
# A folder of the sandbox's files under the same path for both builds: $work/run.
open_box() { # for build INDEX: a sandbox (prefix, display, wineserver) and an empty $work/run
  saved_home=$HOME
  wine_sandbox_open || { echo "compare: no Wine sandbox" >&2; exit 2; }
  rm -rf "$work/run" && mkdir -p "$work/run"
}

# Runs a program of the sandbox; its exit code, stdout and stderr in DIR/{rc,out,err}.
run_in_box() { # DIR PROGRAM ARGS...
  local dir=$1; shift
  mkdir -p "$dir"
  wine "$@" >"$dir/out" 2>"$dir/err"
  echo $? >"$dir/rc"
}

python_compare_archives() { # A.zip B.zip: prints "equal ..." or "different ..."
  python3 - "$1" "$2" <<'EOF'
import re, struct, sys, zipfile
def end_record(b):
    for i in range(len(b) - 22, max(-1, len(b) - 22 - 0xFFFF - 1), -1):
        if b[i:i + 4] == b"PK\x05\x06" and i + 22 + struct.unpack_from("<H", b, i + 20)[0] == len(b):
            return i
    return None
stamp = re.compile(rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")
def masked(path):
    b = bytearray(open(path, "rb").read())
    e = end_record(b)
    if e is None:
        return b, None, "no end record"
    start = e + 22
    line_end = b.find(b"\r\n", start)
    line_end = len(b) if line_end < 0 else line_end
    m = stamp.search(b, start, line_end)
    if not m:
        return b, None, "no time in the comment's first line"
    line = bytes(b[start:line_end]).decode("utf-8", "replace")
    b[m.start():m.end()] = b"#" * (m.end() - m.start())
    return b, m.start(), line
def where(path, off):
    try:
        z = zipfile.ZipFile(path)
    except Exception as x:
        return f"(not readable as ZIP: {x})"
    infos = sorted(z.infolist(), key=lambda i: i.header_offset)
    cd = z.start_dir
    if off >= cd:
        e = end_record(open(path, "rb").read())
        if e is not None and off >= e:
            return f"in the end record (at {e}, +{off - e})"
        # the central headers, in the order of the entries
        pos = cd
        data = open(path, "rb").read()
        for i in z.infolist():
            if data[pos:pos + 4] != b"PK\x01\x02":
                break
            n, x, c = struct.unpack_from("<HHH", data, pos + 28)
            size = 46 + n + x + c
            if off < pos + size:
                rel = off - pos
                part = ("fixed fields" if rel < 46 else "name" if rel < 46 + n else
                        "extra fields" if rel < 46 + n + x else "comment")
                return f"in the central header of '{i.filename}' (at {pos}, +{rel}: {part})"
            pos += size
        return f"in the central directory's end (ZIP64 records) at {pos}"
    prev = None
    for i in infos:
        if i.header_offset > off:
            break
        prev = i
    if prev is None:
        return "before the first entry"
    return f"in the entry '{prev.filename}' (local header at {prev.header_offset}, +{off - prev.header_offset})"
a, am, aline = masked(sys.argv[1])
b, bm, bline = masked(sys.argv[2])
print(f"marks: A '{aline}' | B '{bline}'")
if a == b:
    print(f"equal: {len(a)} bytes, the mark's time at offset {am} masked")
    sys.exit(0)
n = min(len(a), len(b))
first = next((i for i in range(n) if a[i] != b[i]), n)
count = sum(1 for i in range(n) if a[i] != b[i]) + abs(len(a) - len(b))
print(f"different: sizes {len(a)} / {len(b)}, first differing offset {first} "
      f"{where(sys.argv[1], first)}, {count} bytes differ (mark's time at {am} / {bm} masked)")
sys.exit(1)
EOF
}

# Texts of two runs, compared after masking what a run's moment changes. FILE_A FILE_B
mask_text() {
  sed -E -e 's/[0-9]{2}-[A-Z][a-z]{2}-[0-9]{4}-[0-9]{2}-[0-9]{2}/DD-MMM-YYYY-HH-MM/g' \
         -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \|/YYYY-MM-DD HH:MM:SS |/' \
         -e 's/\| [0-9]+(,[0-9]+)? s \|/| N s |/' \
         -e 's/free on the destination: [0-9]+ bytes/free on the destination: N bytes/' "$1"
}
compare_texts() { # CASE FILE_A FILE_B
  if cmp -s "$2" "$3"; then verdict "$1" equal "as they are"; return; fi
  if diff <(mask_text "$2") <(mask_text "$3") >/dev/null; then
    verdict "$1" equal "after masking the run's moment"
  else
    verdict "$1" different "$(diff <(mask_text "$2") <(mask_text "$3") | head -n 6 | tr '\n' ' ')"
  fi
}

# --- Archives ---------------------------------------------------------------------------------
make_tree() { # DIR SIZE_MB
  PYTHONPATH="$repo/bench" python3 - "$1" "$2" <<'EOF'
import os, random, sys, treegen
root, size_mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(2026)
def text(n):
    return treegen.text(rng, n)
def put(path, data, mode=None, mtime=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))
    if mode is not None:
        os.chmod(path, mode)
    return len(data)
d = os.path.join(root, "Dados")
total = 0
# Small files in nested folders, some empty, as bench/archiver.sh makes them.
for i in range(2000 + 3 * size_mb):
    n = 0 if i % 97 == 0 else rng.randint(200, 16000)
    data = text(n) if i % 4 else rng.randbytes(n)
    total += put(os.path.join(d, f"pasta{i % 40:02d}", f"sub{i % 7}",
                              f"arquivo {i:05d}.{'txt' if i % 4 else 'bin'}"), data)
# The bounds: the small-file limit, the chunk size, the stored method.
for name, n in (("64k.txt", 65536), ("64k+1.txt", 65537), ("1m-1.txt", (1 << 20) - 1),
                ("1m.txt", 1 << 20), ("1m+1.txt", (1 << 20) + 1), ("3m.txt", 3 << 20)):
    total += put(os.path.join(d, "limites", name), text(n))
total += put(os.path.join(d, "limites", "aleatorio 1000.bin"), rng.randbytes(1000))
total += put(os.path.join(d, "limites", "aleatorio 1m.bin"), rng.randbytes(1 << 20))
total += put(os.path.join(d, "limites", "misto 5m.bin"),
             b"".join(text(1 << 20) if k % 2 else rng.randbytes(1 << 20) for k in range(5)))
# Empty files and folders, deep nesting.
put(os.path.join(d, "vazios", "vazio.txt"), b"")
put(os.path.join(d, "vazios", "vazio sem extensão"), b"")
os.makedirs(os.path.join(d, "vazios", "pasta vazia"), exist_ok=True)
deep = os.path.join(d, "fundo", *[f"nível {k}" for k in range(14)])
total += put(os.path.join(deep, "no fundo.txt"), text(3000))
os.makedirs(os.path.join(deep, "vazia no fundo"), exist_ok=True)
# Names: non-ASCII (Latin, CJK, outside the BMP), long, hidden, read-only; times across the ranges.
special = os.path.join(d, "Cópias de segurança — ação")
total += put(os.path.join(special, "Relatório de março ç ã é ü.txt"), text(20000))
total += put(os.path.join(special, "日本語のファイル.txt"), text(5000))
total += put(os.path.join(special, "foto \U0001F600.bin"), rng.randbytes(7000))
total += put(os.path.join(special, "n" * 180 + ".txt"), text(1200))
total += put(os.path.join(special, ".oculto"), text(800))
total += put(os.path.join(special, "somente leitura.txt"), text(900), mode=0o444)
for year, stamp in ((1965, -157766400), (1975, 157766400), (2040, 2208988800), (2110, 4417977600)):
    p = os.path.join(special, "datas", f"ano {year}.txt")
    total += put(p, text(500 + year % 7), mtime=stamp)
    # relatime moves an access time that is not later than the write time on every read: a file
    # written in the future is given a later access time, which no read then moves.
    if year > 2030:
        os.utime(p, (stamp + 86400, stamp))
# The large files fill the rest: text, noise, records.
rest = max(0, size_mb * 1000000 - total)
block = text(4 << 20)
treegen.large_files(os.path.join(d, "grandes"), rest, rng, block)
EOF
}
tree_times() { # DIR: every entry's access, write and change times, for a check that none moved
  python3 - "$1" <<'EOF'
import os, sys
for d, ds, fs in sorted(os.walk(sys.argv[1])):
    for x in sorted([d] + [os.path.join(d, f) for f in fs]):
        s = os.lstat(x)
        print(s.st_atime_ns, s.st_mtime_ns, s.st_ctime_ns, x)
EOF
}

# The tree, made once for the parts that archive it.
tree=$work/tree
prepare_tree() {
  [ ! -f "$work/tree.made" ] || return 0
  echo "compare: making a tree of about $tree_mb MB" >&2
  rm -rf "$tree" && mkdir -p "$tree" && make_tree "$tree" "$tree_mb" || return 1
  settle_tree "$tree/Dados"
  : >"$work/tree.made"
  say "tree: $(find "$tree/Dados" -type f | wc -l) files, $(find "$tree/Dados" -type d | wc -l) folders," \
      "$(du -sb "$tree/Dados" | cut -f1) bytes"
}
# An entry's last-access time is in its NTFS field, and relatime moves it on the first read
# after a write or a change: the tree is read once, a few seconds after its last change (so that
# the reuse rule's "stable", both times 3 s older than the run, holds alike for both builds),
# before either build runs.  settle_tree DIR
settle_tree() {
  python3 - "$1" <<'EOF'
import os, sys, time
newest = max(os.lstat(os.path.join(d, x)).st_ctime for d, ds, fs in os.walk(sys.argv[1]) for x in ds + fs)
while time.time() < newest + 4:
    time.sleep(0.1)
EOF
  tar cf - -C "$(dirname "$1")" "$(basename "$1")" | cat >/dev/null
}
# The two archives of a case compared, with their runs' exit codes, names, stderr and history.
#   compare_runs CASE A.zip B.zip RUN_DIR_A RUN_DIR_B
compare_runs() {
  local c=$1 a=$2 b=$3 ra=$4 rb=$5 rc na nb result
  rc=$(cat "$ra/rc")/$(cat "$rb/rc")
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then verdict "$c" broken "no archive (exit codes $rc)"; return; fi
  na=$(cat "$ra/name") nb=$(cat "$rb/name")
  result=$(python_compare_archives "$a" "$b")
  echo "$result" >"$ra-compare.txt"
  local marks=${result%%$'\n'*} body=${result#*$'\n'}
  if [ "$na" = "$nb" ]; then na="name $na on both"; else na="names $na / $nb (date masked)"; fi
  if [ "${body%%:*}" = equal ]; then
    verdict "$c" equal "${body#equal: }; exit codes $rc; $na"
  else
    verdict "$c" different "${body#different: }; exit codes $rc; $na"
    cp "$a" "$ra.zip"; cp "$b" "$rb.zip"
  fi
  say "  $marks"
  compare_texts "$c, stderr" "$ra/err" "$rb/err"
  compare_texts "$c, history" "$ra/history" "$rb/history"
}

archives_part() {
  local t i name
  prepare_tree || { verdict archives broken "no tree"; return; }
  tree_times "$tree" >"$out/tree-times-before.txt"
  for i in 0 1; do
    open_box
    run_in_box "$work/warm" "${archiver[i]}" -quiet # starts the prefix's services
    for t in $thread_counts; do
      rm -rf "$work/run/dest" && mkdir -p "$work/run/dest"
      ARCHIVER_THREADS=$t run_in_box "$out/archives/$i-t$t" "${archiver[i]}" a -agDD-MMM-YYYY-HH-MM \
        -quiet "$(winpath "$work/run/dest")\\" "$(winpath "$tree/Dados")"
      name=$(cd "$work/run/dest" && ls -- *.zip 2>/dev/null | head -n 1)
      echo "$name" >"$out/archives/$i-t$t/name"
      [ -z "$name" ] || mv "$work/run/dest/$name" "$work/$i-t$t.zip"
      cat "$work/run/dest/"*.txt >"$out/archives/$i-t$t/history" 2>/dev/null
      echo "compare: ${label[i]}, $t thread(s): exit $(cat "$out/archives/$i-t$t/rc"), $name" >&2
    done
    close_box_sandbox
  done
  tree_times "$tree" >"$out/tree-times-after.txt"
  if cmp -s "$out/tree-times-before.txt" "$out/tree-times-after.txt"; then
    say "tree: no time changed from before the first run to after the last"
  else
    say "tree: times CHANGED during the runs (see tree-times-*.txt): archives may differ for that"
  fi
  for t in $thread_counts; do
    compare_runs "archive, $t thread(s)" "$work/0-t$t.zip" "$work/1-t$t.zip" \
      "$out/archives/0-t$t" "$out/archives/1-t$t"
  done
  # Within each build, the thread counts against the first (the same bytes are expected).
  local first=${thread_counts%% *}
  for i in 0 1; do
    for t in $thread_counts; do
      [ "$t" != "$first" ] || continue
      local x=$work/$i-t$first.zip y=$work/$i-t$t.zip
      [ -f "$x" ] && [ -f "$y" ] || continue
      local result
      result=$(python_compare_archives "$x" "$y" | tail -n 1)
      say "  ($([ "$i" = 0 ] && echo A || echo B) against itself, $first against $t thread(s): ${result%%:*})"
    done
  done
  [ "${COMPARE_KEEP_ARCHIVES:-0}" != 1 ] || mv "$work"/[01]-t*.zip "$out/archives/" 2>/dev/null
}

# --- A series: the second run takes unchanged files from the first's archive ------------------
# With COMPARE_SERIES_SPEED (MB/s) the series' folder is bench/throttle.py's mount at that speed
# (its files in $work/series.backing, moved only while it is down), and the kernel's caches are
# emptied before each run; each run's wall time goes to the summary either way.
series_speed=${COMPARE_SERIES_SPEED:-}
series_files() { if [ -n "$series_speed" ]; then echo "$work/series.backing"; else echo "$work/series"; fi; }
series_up() { [ -z "$series_speed" ] || slowdest_open "$series_speed" "$work/series"; }
series_down() { [ -z "$series_speed" ] || slowdest_close; }
# One run of build INDEX into $work/series; the archive it made copied to $work/s-NAME-INDEX.zip.
#   series_run INDEX THREADS NAME
series_run() {
  local i=$1 t=$2 dir=$out/series/$3-$1 before name files start
  files=$(series_files)
  before=$(ls "$files")
  [ -z "$series_speed" ] || slowdest_cold
  start=$(date +%s.%N)
  # No date in the names (copia.zip, copia (2).zip, ...): the numbers then do not depend on
  # whether the runs of one build fell in one minute.
  ARCHIVER_THREADS=$t run_in_box "$dir" "${archiver[i]}" a -quiet "$(winpath "$work/series")\\copia" \
    "$(winpath "$tree/Dados")"
  python3 -c 'import sys, time; print(f"{time.time() - float(sys.argv[1]):.2f}")' "$start" >"$dir/seconds"
  name=$(comm -13 <(echo "$before") <(ls "$files") | grep '\.zip$' | head -n 1)
  echo "$name" >"$dir/name"
  [ -z "$name" ] || cp "$files/$name" "$work/s-$3-$i.zip"
  cat "$files/"*.txt >"$dir/history" 2>/dev/null
  echo "compare: ${label[i]}, series $3: exit $(cat "$dir/rc"), $name, $(cat "$dir/seconds") s" >&2
}
series_part() {
  local t i step offset=0 files
  files=$(series_files)
  prepare_tree || { verdict series broken "no tree"; return; }
  mkdir -p "$out/series"
  [ -z "$series_speed" ] || say "series: the destination at $series_speed MB/s, the caches emptied before each run"
  for t in $series_threads; do
    for i in 0 1; do # a first run into an empty folder, a second over the unchanged tree
      open_box
      run_in_box "$work/warm" "${archiver[i]}" -quiet
      rm -rf "$files" && mkdir -p "$files"
      series_up || { close_box_sandbox; verdict series broken "no throttled mount"; return; }
      series_run "$i" "$t" "t$t-1st"
      series_run "$i" "$t" "t$t-2nd"
      series_down
      close_box_sandbox
      mv "$files" "$work/parked-$i"
    done
    # 1 % of the files rewritten with the same sizes (every 100th by name, another share for
    # each series), let settle as the tree was; then each build's third run.
    python3 - "$tree/Dados" "$offset" <<'EOF'
import os, sys
root, offset = sys.argv[1], int(sys.argv[2])
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs)
for path in files[offset::100]:
    if os.path.getsize(path) and os.access(path, os.W_OK):
        with open(path, "r+b") as f:
            first = f.read(1); f.seek(0); f.write(bytes([first[0] ^ 0x20]))
EOF
    settle_tree "$tree/Dados"
    for i in 0 1; do
      open_box
      run_in_box "$work/warm" "${archiver[i]}" -quiet
      mv "$work/parked-$i" "$files"
      series_up || { close_box_sandbox; verdict series broken "no throttled mount"; return; }
      series_run "$i" "$t" "t$t-1pct"
      series_down
      close_box_sandbox
      mv "$files" "$work/parked-$i"
    done
    for step in 1st 2nd 1pct; do
      compare_runs "series, $t thread(s), $step run" "$work/s-t$t-$step-0.zip" "$work/s-t$t-$step-1.zip" \
        "$out/series/t$t-$step-0" "$out/series/t$t-$step-1"
      say "  (wall: A $(cat "$out/series/t$t-$step-0/seconds") s, B $(cat "$out/series/t$t-$step-1/seconds") s)"
    done
    rm -rf "$work/parked-0" "$work/parked-1" "$work"/s-t"$t"-*.zip
    offset=$((offset + 1))
  done
}

# --- Screenshots ------------------------------------------------------------------------------
screenshots_part() {
  local plain=$BACKUP_WINE_TEMPLATE with=$work/template-settings i dpi s c shot n
  wine_copy_prefix "$plain" "$with" || { verdict screenshots broken "no template copy"; return; }
  mkdir -p "$with/drive_c/Clientes" "$with/drive_c/Dados da empresa" "$with/drive_c/Cópias"
  # As the profile functions write it: ANSI (cp1252), CRLF; the section's name as the program
  # spells it (its "õ" is lower case, and only ASCII letters match in any case).
  printf '[CONFIGURAÇõES]\r\nOrigem=C:\\Dados da empresa\r\nDestino=C:\\Cópias\\\r\nAutoExecutar=Não\r\n' |
    iconv -f UTF-8 -t CP1252 >"$with/drive_c/Clientes/BackupConfig.ini"
  mkdir -p "$out/screenshots"
  for s in none settings; do
    for dpi in 96 144; do
      c="window, $([ $s = none ] && echo "no settings file" || echo "settings file"), $dpi DPI"
      shot=$out/screenshots/$s-$dpi
      for i in 0 1; do
        # B waits for A's picture (within screenshot.sh's bound): a window slow to paint is not
        # taken half drawn, and a window that differs is taken as it settles.
        local expect=()
        [ "$i" = 0 ] || expect=(--expect "$shot-0.png")
        BACKUP_EXE=${backup[i]} BACKUP_WINE_TEMPLATE=$([ $s = none ] && echo "$plain" || echo "$with") \
          "$repo/scripts/screenshot.sh" --dpi "$dpi" "${expect[@]}" "$shot-$i.png" \
          >>"$out/screenshots/log" 2>&1
      done
      if [ ! -f "$shot-0.png" ] || [ ! -f "$shot-1.png" ]; then verdict "$c" broken "no screenshot"; continue; fi
      n=$(compare -metric AE "$shot-0.png" "$shot-1.png" "$shot-diff.png" 2>&1)
      if [ "$n" != 0 ]; then # once more for A, waiting for B's picture
        BACKUP_EXE=${backup[0]} BACKUP_WINE_TEMPLATE=$([ $s = none ] && echo "$plain" || echo "$with") \
          "$repo/scripts/screenshot.sh" --dpi "$dpi" --expect "$shot-1.png" "$shot-0b.png" \
          >>"$out/screenshots/log" 2>&1
        local again
        again=$(compare -metric AE "$shot-0b.png" "$shot-1.png" null: 2>&1)
        verdict "$c" different "$n pixels differ ($again when A was taken again); $(identify -format '%wx%h' "$shot-0.png") / $(identify -format '%wx%h' "$shot-1.png"), see $shot-diff.png"
      else
        rm -f "$shot-diff.png"
        verdict "$c" equal "0 pixels differ, $(identify -format '%wx%h' "$shot-0.png")"
      fi
    done
  done
}

# --- Failures ---------------------------------------------------------------------------------
# A box the program shows: its picture saved, then Enter pressed, then the program's end awaited
# (all within bounds). Sets box_seen.  close_box PID PICTURE
close_box() {
  local pid=$1 picture=$2 window="" _
  box_seen=0
  for _ in $(seq 1 150); do
    window=$(xdotool search --onlyvisible --name 'Backup - arquivo de backup' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  [ -n "$window" ] || return 0
  box_seen=1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local previous="" sum
  for _ in $(seq 1 25); do # until two pictures in a row agree
    sleep 0.2
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$picture"
    sum=$(md5sum <"$picture")
    [ "$sum" = "$previous" ] && break
    previous=$sum
  done
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    xdotool windowactivate "$window" >/dev/null 2>&1 || xdotool windowfocus "$window" >/dev/null 2>&1
    xdotool key --clearmodifiers Return >/dev/null 2>&1
    sleep 0.2
  done
}

failures_part() {
  local i name small=$work/run/small dest=$work/run/dest
  local cases=(
    "no arguments|box|"
    "-quiet alone||-quiet"
    "unknown command||x -quiet DEST\\x SRC"
    "unknown switch||a -quiet -zz DEST\\x SRC"
    "no archive name||a -quiet"
    "no source||a -quiet DEST\\x"
    "missing source||a -quiet DEST\\x MISSING"
    "name that cannot be a file name||a -ag: -quiet DEST\\x SRC"
    "folder with no date||a -quiet DEST\\ SRC"
    "missing destination folder||a -quiet NODIR\\x SRC"
    "missing source, with the window|box|a DEST\\x MISSING"
    "settings file, one bad line|one|a -quiet DEST\\x SRC"
    "settings file, several bad lines|several|a -quiet DEST\\x SRC"
  )
  for i in 0 1; do
    open_box
    mkdir -p "$small/Dados/sub" "$dest"
    printf 'um\n' >"$small/Dados/um.txt"; printf 'dois\n' >"$small/Dados/sub/dois.txt"
    run_in_box "$work/warm" "${archiver[i]}" -quiet
    local ini=$WINEPREFIX/drive_c/ProgramData/Backup/Compactador.ini k=0 entry
    for entry in "${cases[@]}"; do
      k=$((k + 1))
      local kind args dir=$out/failures/$k-$i
      IFS='|' read -r name kind args <<<"$entry"
      rm -rf "$dest" && mkdir -p "$dest" "$dir"
      rm -f "$ini"
      case $kind in
        one) mkdir -p "$(dirname "$ini")"
             printf '[Compactador]\r\nReservaPercentual=abc\r\n' >"$ini" ;;
        several) mkdir -p "$(dirname "$ini")"
             printf '[Compactador]\r\nReservaPercentual=80\r\nReservaMinimaMB=-1\r\nManterSempre=0\r\nApagarAntigos=2\r\nPrioridade=talvez\r\nReaproveitar=sim\r\nDesconhecida=1\r\nlinha sem igual\r\n' >"$ini" ;;
      esac
      local argv=() a
      for a in $args; do
        a=${a//DEST/$(winpath "$dest")}
        a=${a//SRC/$(winpath "$small/Dados")}
        a=${a//MISSING/$(winpath "$small/Nada")}
        a=${a//NODIR/$(winpath "$work/run/nao existe")}
        argv+=("$a")
      done
      echo "$name: ${argv[*]}" >"$dir/command"
      if [ "$kind" = box ]; then
        wine "${archiver[i]}" "${argv[@]}" >"$dir/out" 2>"$dir/err" &
        local pid=$!
        close_box "$pid" "$dir/box.png"
        if kill -0 "$pid" 2>/dev/null; then
          echo "compare: the box of '$name' did not close: ending its process" >&2
          kill "$pid" 2>/dev/null
        fi
        wait "$pid"; echo $? >"$dir/rc"
        [ "$box_seen" = 1 ] || echo "no box" >"$dir/no-box"
      else
        run_in_box "$dir" "${archiver[i]}" "${argv[@]}"
      fi
      ls "$dest" >"$dir/dest-files"
    done
    close_box_sandbox
  done
  k=0
  for entry in "${cases[@]}"; do
    k=$((k + 1))
    IFS='|' read -r name kind args <<<"$entry"
    local a=$out/failures/$k-0 b=$out/failures/$k-1 rca rcb
    rca=$(cat "$a/rc") rcb=$(cat "$b/rc")
    if [ "$rca" = "$rcb" ]; then verdict "$name, exit code" equal "$rca"
    else verdict "$name, exit code" different "$rca / $rcb"; fi
    compare_texts "$name, stderr" "$a/err" "$b/err"
    compare_texts "$name, stdout" "$a/out" "$b/out"
    compare_texts "$name, destination's files" "$a/dest-files" "$b/dest-files"
    if [ "$kind" = box ]; then
      if [ -f "$a/box.png" ] && [ -f "$b/box.png" ]; then
        local n
        n=$(compare -metric AE "$a/box.png" "$b/box.png" "$out/failures/$k-box-diff.png" 2>&1)
        if [ "$n" = 0 ]; then rm -f "$out/failures/$k-box-diff.png"; verdict "$name, box" equal "0 pixels differ"
        else verdict "$name, box" different "$n pixels differ"; fi
      else
        verdict "$name, box" broken "a box was not seen ($( [ -f "$a/box.png" ] && echo A has one || echo A none), $( [ -f "$b/box.png" ] && echo B has one || echo B none))"
      fi
    fi
  done
}

start=$(date +%s)
for part in $parts; do
  part_start=$(date +%s)
  case $part in
    archives) archives_part ;;
    screenshots) screenshots_part ;;
    failures) failures_part ;;
    series) series_part ;;
    *) echo "compare: no part $part" >&2; exit 2 ;;
  esac
  say "compare: part $part took $(( $(date +%s) - part_start )) s"
done
say "compare: $(( $(date +%s) - start )) s after the builds; raw outputs in $out"
[ $broken = 0 ] || exit 2
exit $differ
