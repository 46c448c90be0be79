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
    cp -a "$BACKUP_WINE_TEMPLATE" "$1"
  else
    "$(dirname "${BASH_SOURCE[0]}")/wine-template.sh" "$1" >/dev/null
  fi
}

# A virtual display of our own (Xvfb picks a free number and writes it to a pipe): sets DISPLAY
# and xvfb_pid. Fails when Xvfb has not started within 20 s.  wine_xvfb [SCREEN]
wine_xvfb() {
  local number=""
  exec 3< <(Xvfb -displayfd 4 -screen 0 "${1:-1280x1024x24}" -nolisten tcp -noreset \
              4>&1 >/dev/null 2>&1 & echo "pid $!")
  read -r _ xvfb_pid <&3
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
  if [ -n "${xvfb_pid:-}" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  xvfb_pid=""
}
