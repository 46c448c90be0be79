# The shell library of the README's commands, the test sandbox and the benchmarks: a Wine prefix of
# their own and a virtual display. Sourced, not run:  . scripts/wine-lib.sh
# Each function says what it sets; none ends a process that it did not start.

# The environment every Wine run here has: the prefix, quiet logs, no Mono/Gecko prompts and no
# desktop menu entries.  wine_env PREFIX
wine_env() {
  export WINEPREFIX=$1 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# A prefix at PREFIX: a copy of $BACKUP_WINE_TEMPLATE when that is one, else made here (~12 s).
#   wine_prefix PREFIX
wine_prefix() {
  if [ -n "${BACKUP_WINE_TEMPLATE:-}" ] && [ -f "$BACKUP_WINE_TEMPLATE/system.reg" ]; then
    wine_copy_prefix "$BACKUP_WINE_TEMPLATE" "$1"
  else
    "$(dirname "${BASH_SOURCE[0]}")/wine-template.sh" "$1" >/dev/null
  fi
}

# Copies a prefix. Nearly all of its 700 MB are Wine's own programs and libraries in
# drive_c/windows, which Windows programs load but never write: those become hard links to the
# source's files (a copy then takes 0.1 s instead of 0.3-0.7 s, and writes 10 MB to disk instead
# of 700 MB), the rest (registry, user folders, small files) real copies. On another file system
# than the source, a plain copy.  wine_copy_prefix FROM TO
wine_copy_prefix() {
  if cp -al "$1" "$2" 2>/dev/null &&
     (cd "$1" && find . -type f ! \( -path './drive_c/windows/*' -size +64k \) -print0 |
        xargs -0r cp -a --parents --remove-destination -t "$2"); then
    return 0
  fi
  rm -rf "$2" && cp -a "$1" "$2"
}

# Fails, naming them on stderr, when files that PREFIX shares with its template (hard links) were
# written after the file STAMP: such a write changed the template for every later copy.
#   wine_prefix_shared_unchanged PREFIX STAMP
wine_prefix_shared_unchanged() {
  local changed
  changed=$(find "$1/drive_c/windows" -type f -links +1 -newer "$2" 2>/dev/null | head -n 5)
  [ -z "$changed" ] && return 0
  echo "wine: a run wrote into files its prefix shares with the template, which is now spoilt" \
       "(make it again):" $changed >&2
  return 1
}

# A virtual display of our own (Xvfb picks a free number and writes it to a pipe): sets DISPLAY
# and xvfb_pid. Fails when Xvfb has not started within 20 s.  wine_xvfb [SCREEN]
# In two steps, so that something else can be done while it starts: wine_xvfb_start [SCREEN],
# then wine_xvfb_wait.
wine_xvfb() {
  wine_xvfb_start "$@" && wine_xvfb_wait
}
wine_xvfb_start() {
  exec 3< <(Xvfb -displayfd 4 -screen 0 "${1:-1280x1024x24}" -nolisten tcp -noreset \
              4>&1 >/dev/null 2>&1 & echo "pid $!")
  read -r _ xvfb_pid <&3
}
wine_xvfb_wait() {
  local number=""
  read -r -t 20 number <&3 || { exec 3<&-; return 1; }
  exec 3<&-
  export DISPLAY=":$number"
}

# Ends what the functions above started: this prefix's wineserver (and so its programs), then
# the display. Xvfb is not the shell's child (it runs from a process substitution): nothing to
# wait for.  wine_stop
wine_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    timeout 20 wineserver -w >/dev/null 2>&1 || true
  fi
  wine_stop_display
}
wine_stop_display() {
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=""
}

# A sandbox: a folder of its own (box) holding a copy of the template prefix and a HOME, an Xvfb
# display of its own and a running wineserver. Sets box, WINEPREFIX, HOME, DISPLAY and
# BACKUP_SANDBOX (the folder, for programs that leave files for the caller). Returns 70 when the
# prefix could not be made, 71 when the display did not start.  wine_sandbox_open [SCREEN]
wine_sandbox_open() {
  box=$(mktemp -d "${TMPDIR:-/tmp}/backup-sandbox.XXXXXX") || return 70
  wine_env "$box/prefix" # first: wine_sandbox_close then ends this prefix's wineserver only
  export HOME="$box/home" BACKUP_SANDBOX="$box"
  mkdir -p "$HOME"
  wine_xvfb_start "${1:-}" # it starts while the prefix is copied
  wine_prefix "$WINEPREFIX" && : >"$box/.copied" || return 70
  wine_xvfb_wait || { echo "wine: Xvfb did not start" >&2; return 71; }
  wineserver -p 60 >/dev/null 2>&1
}

# Ends the sandbox that wine_sandbox_open made (its programs, wineserver and display), copies it
# into KEEP when that is given, and removes it. Returns 72 when the run wrote into files its
# prefix shares with the template.  wine_sandbox_close [KEEP]
wine_sandbox_close() {
  [ -n "${box:-}" ] || return 0
  local rc=0
  if [ "${WINEPREFIX:-}" = "$box/prefix" ]; then wine_stop; else wine_stop_display; fi
  if [ -f "$box/.copied" ]; then wine_prefix_shared_unchanged "$box/prefix" "$box/.copied" || rc=72; fi
  if [ -n "${1:-}" ]; then mkdir -p "$1" && cp -a "$box/." "$1/" 2>/dev/null; fi
  rm -rf "$box"
  box=""
  return $rc
}
