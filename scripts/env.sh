# Sourced by the scripts: the build directory, a Wine prefix of the project's
# own and an X display, so nothing touches the user's ~/.wine.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# The benchmarks' scripts stand one level deeper than scripts/.
[ -f "$ROOT/scripts/env.sh" ] || ROOT=$(cd "$ROOT/.." && pwd)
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

# Starts Xvfb when there is no display and waits until it answers; the caller
# stops it with stop_display. Fails, with the reason, when no display number
# is free or Xvfb never came up: everything after it would fail less clearly.
start_display() {
  XVFB_PID=""
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    break
  done
  if [ -z "$XVFB_PID" ]; then
    echo "start_display: no free display number between :90 and :120 for Xvfb" >&2
    return 1
  fi
  # A loaded machine may take a while: up to a minute, while Xvfb lives.
  for _ in $(seq 600); do
    xdpyinfo >/dev/null 2>&1 && return 0
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$XVFB_PID" 2>/dev/null; then
    echo "start_display: Xvfb on $DISPLAY did not answer within a minute" >&2
    kill "$XVFB_PID" 2>/dev/null || true
  else
    echo "start_display: Xvfb on $DISPLAY ended before it answered" >&2
  fi
  XVFB_PID=""
  return 1
}

stop_display() {
  [ -z "${XVFB_PID:-}" ] || kill "$XVFB_PID" 2>/dev/null || true
}

. "$ROOT/scripts/wine_ports.sh"

# Creates the prefix once, with its ports pointed at files before Wine first
# starts in it; an older prefix gets them too. Keeps one wineserver alive so
# each test process starts in a fraction of a second.
prepare_wine() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    seed_wine_ports "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  elif ! wine_ports_set "$WINEPREFIX"; then
    import_wine_ports "$WINEPREFIX"
    wineserver -k 2>/dev/null || true  # the next start takes the ports
    wineserver -w
  fi
  link_wine_ports "$WINEPREFIX"
  wineserver -p 2>/dev/null || true  # already running is fine
}
