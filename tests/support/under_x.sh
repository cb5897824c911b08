#!/usr/bin/env bash
# under_x.sh bare|openbox <command...>
# Runs a test on a real X server of its own (Xvfb), bare or under the openbox window
# manager, with Qt's X11 platform: stacking, transient owners and window-manager
# layers are what the offscreen platform does not have. Exits 77 (skipped) when Xvfb
# or openbox is not installed. VELKOR_X_SCREEN sets the screen (default 1280x900x24).
set -u
manager=$1
shift
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 77; }
if [ "$manager" = openbox ]; then
  command -v openbox >/dev/null || { echo "openbox is not installed" >&2; exit 77; }
fi
work=$(mktemp -d)
xvfb=
wm=
finish() {
  [ -z "$wm" ] || { kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; }
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf "$work"
}
trap finish EXIT
# Xvfb picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 "${VELKOR_X_SCREEN:-1280x900x24}" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")
# Tells a test which manager it was started under, so that one expecting openbox
# fails rather than skips when openbox never took the screen.
export VELKOR_X_MANAGER=$manager
if [ "$manager" = openbox ]; then
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm=$!
  # The manager owns the screen once it has set its check window on the root; on a
  # loaded machine that may take a while, and a test must not begin before it.
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { echo "openbox did not take the screen: $(cat "$work/openbox.log")" >&2; exit 1; }
fi
export QT_QPA_PLATFORM=xcb
# The X keyboard library reads a string past its end under AddressSanitizer's strict
# string checks, and the X libraries keep allocations to the end: both are theirs.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
"$@"
