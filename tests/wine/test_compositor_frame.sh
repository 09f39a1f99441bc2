#!/usr/bin/env bash
# The Windows backend presenting on the desktop compositor's frame, under Wine and Xvfb:
# frame_probe.exe (tests/wine/frame_probe.cpp) plans steps 50 ms apart and checks each present's
# report against its plan. Against Wine's own dwmapi.dll it checks whichever path Wine offers
# (Wine 8 says the compositor is off); against a stand-in dwmapi.dll (fake_dwmapi.cpp) it checks
# the compositor's frame at 60 and 100 Hz, with and without Windows' refresh counts and frame
# times, and the fallbacks: compositor off, its timing call failing, DwmFlush failing or never
# returning, DwmFlush returning at once (no report of a refresh it did not wait for), and
# --present immediate.
source "$(dirname "$0")/lib.sh"
BIN=$(cd "${1:?usage: test_compositor_frame.sh BUILD_DIR/bin}" && pwd)
wine_prepare "$BIN"
[[ -f "$BIN/frame_probe.exe" && -f "$BIN/fake_dwmapi.dll" ]] || e2e_fail "frame_probe.exe or fake_dwmapi.dll is not built"
e2e_start_xvfb 1024 768
wine_start_desktop || e2e_fail "Wine cannot start its desktop"

mkdir -p "$E2E_TMP/wine-dwm" "$E2E_TMP/stand-in"
cp "$BIN/frame_probe.exe" "$E2E_TMP/wine-dwm/"
cp "$BIN/frame_probe.exe" "$E2E_TMP/stand-in/"
cp "$BIN/fake_dwmapi.dll" "$E2E_TMP/stand-in/dwmapi.dll"

# probe DIR EXPECT [STAND_IN_SETTINGS]: runs the probe in DIR (the stand-in's settings given: with
# the stand-in loaded instead of Wine's DLL) and fails on any failed check.
probe() {
  local dir=$1 expect=$2 settings=${3-} out=$E2E_TMP/probe.out overrides=$WINEDLLOVERRIDES code=0
  [[ $dir == stand-in ]] && overrides="$overrides;dwmapi=n"
  echo "== frame_probe $expect${3+ (stand-in: ${settings:-defaults})}"
  (cd "$E2E_TMP/$dir" && STIMULUS_FAKE_DWM=$settings WINEDLLOVERRIDES=$overrides timeout 120 wine frame_probe.exe "$expect") \
    >"$out" 2>&1 || code=$?
  cat "$out"
  if ((code != 0)) || ! grep -q '^frame_probe: all checks passed' "$out"; then
    e2e_fail "frame_probe $expect (${settings:-no stand-in}): exit code $code"
  fi
}

probe wine-dwm any
while IFS='|' read -r expect settings; do
  probe stand-in "$expect" "$settings"
done <<'CASES'
compositor|
compositor|hz=100 count=grid
compositor|displayed=yes
off|composition=off
off|timing=fail
lost|flush=hang
lost|flush=fail
nowait|flush=return
immediate|
CASES
echo "test_compositor_frame: all checks passed"
