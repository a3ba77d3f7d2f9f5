# Sourced by the other scripts: the Wine prefix of the project and the display it draws on.
TESSARO_CACHE="${TESSARO_CACHE:-$HOME/.cache/tessaro}"
# Each checkout has a prefix of its own: programs of two checkouts never share a wineserver, a
# settings file or the user's folders, and one test run ending (which ends its wineserver) never
# ends the programs of another.
tessaro_checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)"
export WINEPREFIX="${TESSARO_WINEPREFIX:-$TESSARO_CACHE/wineprefix-$(printf '%s' "$tessaro_checkout" | sha1sum | cut -c1-12)}"
export WINEDEBUG=-all
export WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Makes the prefix once: wineboot, then "Microsoft YaHei UI" and "Microsoft YaHei" mapped to
# the installed CJK font so Chinese UI text renders. Later calls only check the stamp.
tessaro_wine_prefix() {
  local stamp="$WINEPREFIX/.tessaro-prefix-v1"
  [ -f "$stamp" ] && { tessaro_wine_undecorated; return 0; }
  mkdir -p "$(dirname "$WINEPREFIX")"
  local lock="$WINEPREFIX.lock"
  (
    flock 9
    [ -f "$stamp" ] && exit 0
    echo "[wine] making the prefix $WINEPREFIX" >&2
    DISPLAY= wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    local font="WenQuanYi Zen Hei"
    for name in "Microsoft YaHei UI" "Microsoft YaHei" "SimSun" "Segoe UI"; do
      wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /t REG_SZ /d "$font" /f >/dev/null 2>&1
    done
    wineserver -w
    touch "$stamp"
  ) 9>"$lock"
  tessaro_wine_undecorated
}

# No window manager runs on the test display. Wine would still keep the top of a window that
# has a caption style out of its X window, for decorations nobody draws, and the clicks there
# would miss the program's own title bar; so Tessaro.exe's windows are left undecorated.
tessaro_wine_undecorated() {
  local stamp="$WINEPREFIX/.tessaro-undecorated-v1"
  [ -f "$stamp" ] && return 0
  (
    flock 9
    [ -f "$stamp" ] && exit 0
    wine reg add 'HKCU\Software\Wine\AppDefaults\Tessaro.exe\X11 Driver' /v Decorated /t REG_SZ /d N /f \
      >/dev/null 2>&1
    wineserver -w
    touch "$stamp"
  ) 9>"$WINEPREFIX.lock"
}

# Starts an Xvfb on a free display and exports DISPLAY; tessaro_stop_display ends it.
# Xvfb picks the display itself (-displayfd) and takes its lock atomically, so two suites started
# at the same moment never end up drawing on one display.
tessaro_start_display() {
  if [ -n "${TESSARO_XVFB_PID:-}" ]; then return 0; fi
  local numberFile n
  numberFile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  TESSARO_XVFB_PID=$!
  for _ in $(seq 1 300); do
    n="$(head -n 1 "$numberFile" 2>/dev/null)"
    if [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
      rm -f "$numberFile"
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$TESSARO_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numberFile"
  kill "$TESSARO_XVFB_PID" 2>/dev/null || true
  TESSARO_XVFB_PID=""
  echo "[wine] could not start Xvfb" >&2
  return 1
}

tessaro_stop_display() {
  if [ -n "${TESSARO_XVFB_PID:-}" ]; then
    kill "$TESSARO_XVFB_PID" 2>/dev/null || true
    wait "$TESSARO_XVFB_PID" 2>/dev/null || true
    TESSARO_XVFB_PID=""
  fi
}
