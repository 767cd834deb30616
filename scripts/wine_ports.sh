# Sourced by scripts/env.sh and tests/support/scenario_run. Wine puts the
# machine's serial and printer ports behind COM1 and LPT1, and a path that
# names a DOS device ("aux.txt", "sub\PRN") opens the port. Test prefixes point
# COM1-COM9 and LPT1-LPT9 at files of their own (PREFIX/ports), so nothing a
# test feeds the program can reach the hardware. Wine reads the ports from
# HKLM\Software\Wine\Ports when it starts and makes its dosdevices links then;
# a port the key does not name goes to the next free number (COM10 and up,
# which no device name reaches).

# The Ports key's values for PREFIX, one '"NAME"="unix path"' line each.
wine_ports_values() {
  for n in 1 2 3 4 5 6 7 8 9; do
    printf '"COM%s"="%s/ports/com%s"\n"LPT%s"="%s/ports/lpt%s"\n' "$n" "$1" "$n" "$n" "$1" "$n"
  done
}

# For a prefix Wine has not started in yet: a registry holding only the Ports
# key, which Wine's first boot keeps and builds on.
seed_wine_ports() {
  mkdir -p "$1/ports"
  { printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n'
    printf '[Software\\\\Wine\\\\Ports]\n'
    wine_ports_values "$1"; } >"$1/system.reg"
}

# Non-zero when PREFIX's registry already names its own port files.
wine_ports_set() {
  grep -qF "\"LPT9\"=\"$1/ports/lpt9\"" "$1/system.reg" 2>/dev/null
}

# For a prefix Wine has already started in: sets the key. The caller then
# stops the prefix's wineserver, so that Wine's next start takes it.
import_wine_ports() {
  mkdir -p "$1/ports"
  { printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'; wine_ports_values "$1"; } \
    >"$1/ports/ports.reg"
  WINEPREFIX=$1 wine reg import "Z:$(printf %s "$1/ports/ports.reg" | tr / '\\')" >/dev/null 2>&1 || true
}

# Makes the port files and points PREFIX's dosdevices links at them now, in
# case Wine made links before the key was set.
link_wine_ports() {
  mkdir -p "$1/ports" "$1/dosdevices"
  for n in 1 2 3 4 5 6 7 8 9; do
    for port in com lpt; do
      : >>"$1/ports/$port$n"
      ln -sfn "$1/ports/$port$n" "$1/dosdevices/$port$n"
    done
  done
}
