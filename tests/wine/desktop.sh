# wine_start_desktop (sourced by the command wrappers of tests/wine/lib.sh, plain sh): starts the
# services and the desktop process of $WINEPREFIX for the X display in DISPLAY before a program runs.
#
# Wine's desktop process (explorer.exe /desktop) starts with the first program of a prefix and keeps
# the display that program had: started while DISPLAY is unset, or set to an X server that is gone,
# it has no window driver, and every later program fails to create a window. The Linux end-to-end
# scripts start their own Xvfb after the prefix is made, so the desktop is started here, by the
# program's command, with the program's display; on another display it is started afresh.
wine_start_desktop() {
  _desktop_mark=$WINEPREFIX/.stimulus-desktop
  if [ -f "$_desktop_mark" ] && [ "$(cat "$_desktop_mark")" = "display=${DISPLAY:-}" ]; then return 0; fi
  if [ -f "$_desktop_mark" ]; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    wineserver -p
  fi
  wine cmd.exe /c exit >/dev/null 2>&1 || { echo "Wine cannot run a program in $WINEPREFIX" >&2; return 1; }
  echo "display=${DISPLAY:-}" >"$_desktop_mark"
}
