# Destinations of a given speed for the benches (sourced by archiver.sh and compare-builds.sh).
#   slowdest_open SPEED DIR   SPEED "local": DIR is a plain folder on this disk; a number: DIR is
#                             bench/throttle.py's mount at SPEED MB/s over DIR.backing. Sets
#                             slowdest_files (where the files really are, to check them at no
#                             cost of the rate).
#   slowdest_counts           "READ WRITTEN" bytes through the mount so far ("0 0" when local)
#   slowdest_close            unmounts (the backing folder stays: remove it yourself)
#   slowdest_cold             writes what is dirty and empties the kernel's caches, as for an
#                             archive made the day before (and the source read from disk again)
# Needs root (the mount, /proc/sys/vm/drop_caches) and /dev/fuse; Debian's python3-fusepy and
# fuse3 are installed here with apt-get when missing (they are not in scripts/deps.sh: no test
# uses them).
slowdest_pid="" slowdest_dir="" slowdest_files="" slowdest_countfile=""
slowdest_needs() {
  [ "$(id -u)" -eq 0 ] || { echo "bench: a destination of a given speed needs root (FUSE, drop_caches)" >&2; return 1; }
  [ -e /dev/fuse ] || { echo "bench: no /dev/fuse" >&2; return 1; }
  /usr/bin/python3 -c 'import fusepy' 2>/dev/null && return 0
  echo "bench: installing python3-fusepy and fuse3 (apt-get)" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends python3-fusepy fuse3 >&2 &&
    /usr/bin/python3 -c 'import fusepy'
}
slowdest_open() { # SPEED DIR
  local speed=$1 dir=$2 i
  slowdest_dir=$dir
  if [ "$speed" = local ]; then
    mkdir -p "$dir"
    slowdest_files=$dir slowdest_pid="" slowdest_countfile=""
    return 0
  fi
  slowdest_needs || return 1
  mkdir -p "$dir" "$dir.backing"
  slowdest_files=$dir.backing slowdest_countfile=$dir.counts
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/throttle.py" "$dir.backing" "$dir" "$speed" \
    "$slowdest_countfile" 2>"$dir.log" &
  slowdest_pid=$!
  for i in $(seq 100); do # up within 10 s, or it failed
    grep -qs " $dir fuse" /proc/mounts && return 0
    kill -0 "$slowdest_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "bench: the throttled mount at $dir did not come up: $(cat "$dir.log")" >&2
  return 1
}
slowdest_counts() {
  if [ -n "$slowdest_countfile" ]; then awk '{ print $1, $2 }' "$slowdest_countfile"; else echo "0 0"; fi
}
slowdest_close() {
  [ -n "$slowdest_pid" ] || return 0
  umount "$slowdest_dir" 2>/dev/null || umount -l "$slowdest_dir"
  wait "$slowdest_pid" 2>/dev/null
  slowdest_pid=""
}
slowdest_cold() {
  sync
  echo 3 >/proc/sys/vm/drop_caches
}
