#!/usr/bin/env bash
# A picture of the running station as the run command brings it up: a copy of the
# station in a temporary folder, prepared by scripts/run.sh, started with the demo
# simulators under Xvfb, logged in through its login page with an account made here,
# and photographed once the sites have reported their states.
#   scripts/screenshot.sh [picture.png]   (default build/station.png)
#   VELKOR_SHOT_WAIT   seconds between the login and the picture (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
picture=$(realpath -m "${1:-$root/build/station.png}")
wait_seconds=${VELKOR_SHOT_WAIT:-10}
user=screenshot
password=$(head -c 15 /dev/urandom | base64 | tr -d '/+=')

work=$(mktemp -d)
station=$work/station
xvfb_pid=
run_pid=
finish() {
  # The station first: run.sh then stops its simulators on its way out.
  if [ -n "$run_pid" ]; then
    station_pid=$(pgrep -P "$run_pid" -x velkor-palisor || true)
    [ -z "$station_pid" ] || kill "$station_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

VELKOR_STATION_DIR=$station "$root/scripts/run.sh" --prepare >"$work/prepare.log" 2>&1 ||
  { cat "$work/prepare.log" >&2; exit 1; }
printf '%s\n' "$password" | "$station/velkor-account" --database "$station/velkor.db" "$user" Installer >/dev/null

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

VELKOR_STATION_DIR=$station "$root/scripts/run.sh" >"$work/run.log" 2>&1 &
run_pid=$!

# The login page carries the application's name alone; the main window adds the version.
find_window() {
  local pattern=$1
  for _ in $(seq 300); do
    if window=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n 1) && [ -n "$window" ]; then
      printf '%s\n' "$window"
      return 0
    fi
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "no window named '$pattern'; the run said:" >&2
  cat "$work/run.log" >&2
  return 1
}

login=$(find_window '^Velkor Palisor$')
xdotool windowfocus --sync "$login"
# Typed through the X test extension, as a keyboard would: the fields take no
# synthetic events.
xdotool type --delay 20 "$user"
xdotool key Tab
xdotool type --delay 20 "$password"
xdotool key Return
find_window '^Velkor Palisor [0-9]' >/dev/null

# The simulators push every second; the links connect within a few.
sleep "$wait_seconds"
mkdir -p "$(dirname "$picture")"
# The whole screen: the alarm pop-up is a window of its own above the main window,
# and a grab of the main window alone shows it as a black hole.
import -window root "$picture"
printf 'screenshot: %s\n' "$picture"
