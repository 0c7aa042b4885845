# Sourced by the checks that run Windows files: a fresh 64-bit wine prefix, which runs both widths,
# removed when the shell exits; wine64 names the 64-bit loader (wine runs the 32-bit files).
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX="$(mktemp -d)"
wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
remove_wine_prefix() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap remove_wine_prefix EXIT
# Made once before the checks, and kept up while they run, so that parallel starts do not race.
wineserver -p
"$wine64" wineboot -i >/dev/null 2>&1
