# Sourced by the scripts: the build directory, a Wine prefix of the project's
# own and an X display, so nothing touches the user's ~/.wine.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
export WINEPREFIX=${WINEPREFIX:-$ROOT/.wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No desktop menu entries on the Linux side for the shortcuts the program writes:
# they would pile up in the user's home and cost a process per shortcut.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}

configure_and_build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" "$@" >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

# Starts Xvfb when there is no display; the caller stops it with stop_display.
start_display() {
  XVFB_PID=""
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    for n in $(seq 90 120); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      break
    done
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  fi
}

stop_display() {
  [ -z "${XVFB_PID:-}" ] || kill "$XVFB_PID" 2>/dev/null || true
}

# Wine puts the machine's serial and printer ports behind COM1 and LPT1, and a
# path that names a DOS device ("aux.txt", "sub\PRN") opens the port. The
# tests' prefix points COM1-COM9 and LPT1-LPT9 at files of its own instead, so
# nothing a test feeds the program can reach the hardware.
ports_values() {
  for n in 1 2 3 4 5 6 7 8 9; do
    printf '"COM%s"="%s/ports/com%s"\n"LPT%s"="%s/ports/lpt%s"\n' \
      "$n" "$WINEPREFIX" "$n" "$n" "$WINEPREFIX" "$n"
  done
}

# Creates the prefix once, with the ports set before Wine first starts in it;
# an older prefix gets them too. Keeps one wineserver alive so each test
# process starts in a fraction of a second.
prepare_wine() {
  mkdir -p "$WINEPREFIX/ports"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    { printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n'
      printf '[Software\\\\Wine\\\\Ports]\n'
      ports_values; } >"$WINEPREFIX/system.reg"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  elif ! grep -qF "\"LPT9\"=\"$WINEPREFIX/ports/lpt9\"" "$WINEPREFIX/system.reg"; then
    { printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'; ports_values; } \
      >"$WINEPREFIX/ports/ports.reg"
    wine reg import "Z:$(printf %s "$WINEPREFIX/ports/ports.reg" | tr / '\\')" >/dev/null 2>&1 || true
    wineserver -k 2>/dev/null || true  # Wine remakes its device links when it starts again
    wineserver -w
  fi
  # Remade here as well, in case Wine made them before the ports were set.
  for n in 1 2 3 4 5 6 7 8 9; do
    for port in com lpt; do
      : >>"$WINEPREFIX/ports/$port$n"
      ln -sfn "$WINEPREFIX/ports/$port$n" "$WINEPREFIX/dosdevices/$port$n"
    done
  done
  wineserver -p 2>/dev/null || true  # already running is fine
}
