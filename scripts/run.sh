#!/usr/bin/env bash
# Installs what is missing, builds the station in Release, lays it out in its own
# folder with its files and databases, makes the first account when there is none,
# starts the controller simulators of the demo workspace and starts the station;
# the simulators stop when the station exits.
#   VELKOR_STATION_DIR  where the station lives (default ~/.local/share/velkor-palisor)
#   scripts/run.sh --prepare   does everything but start the simulators and the station
#   scripts/run.sh --no-demo   starts the station without the simulators
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
station=${VELKOR_STATION_DIR:-$HOME/.local/share/velkor-palisor}

prepare_only=false
demo=true
for arg in "$@"; do
  case "$arg" in
    --prepare) prepare_only=true ;;
    --no-demo) demo=false ;;
    *) printf 'usage: %s [--prepare] [--no-demo]\n' "$0" >&2; exit 2 ;;
  esac
done

# A tree without the station's program compiles all of it first: said before it
# starts, so that a long silence is not taken for a hang.
if [ ! -x "${VELKOR_RELEASE_BUILD:-$root/build/release}/velkor-palisor" ]; then
  printf 'The first run builds the station and its tools before it starts them: this takes a while,\n'
  printf 'about half an hour on a machine of two cores (%s here). Later runs start in seconds.\n\n' "$(nproc)"
fi
"$root/scripts/install-deps.sh"
# The one Release tree the benchmarks and the Release tests build too, configured
# alike, so that each is served by what the others compiled.
build=$("$root/scripts/configure-release.sh" --unless-configured)
cmake --build "$build" --target velkor-palisor velkor-account velkordb velkorhelp velkor-controller-sim

# The folder holds every account's password hash and the logs: it is the station
# account's alone (0700), and so is everything laid out and made in it from here on
# (the station keeps it so at each start).
umask 077
mkdir -p "$station"
chmod 700 "$station"
# The program, its tools and the files it reads beside itself are replaced by each
# run; the databases hold the accounts and the logs, so an existing one is kept.
install -m 700 "$build/velkor-palisor" "$build/velkor-account" "$station/"
for file in "$root"/install/*; do
  case "$file" in *.sql) continue ;; esac
  install -m 600 "$file" "$station/"
done
install -m 600 "$build/VelkorPalisorReadme.pdf" "$station/"
# A folder that held a station but lacks its velkor.db lost it (deleted, moved): a new
# empty one would take the accounts' place unsaid, and the station's copy of the old
# one, its journals and its settings would wait beside it unnoticed. Only a folder
# that never held a station is given a new one.
if [ ! -e "$station/velkor.db" ]; then
  held=$(cd "$station" && ls -d setting.ini .station.lock AppLog.db Log.txt velkor.db.*.pending velkor.db.rescued-* \
    velkor.db-wal velkor.db-wal.owner 2>/dev/null || true)
  if [ -n "$held" ]; then
    printf '%s held a station but has no velkor.db; its files are there:\n%s\n' "$station" "$held" >&2
    copy=$(cd "$station" && ls -d velkor.db.rescued-* 2>/dev/null | sort | tail -n 1 || true)
    if [ -n "$copy" ]; then
      printf 'The station copied its database to %s when it was deleted: put it back with\n  mv %q %q\n' \
        "$station/$copy" "$station/$copy" "$station/velkor.db" >&2
    else
      printf "Put the station's velkor.db back there; to start afresh, move those files away first.\n" >&2
    fi
    printf 'No new database is laid out over them.\n' >&2
    exit 1
  fi
fi
for db in velkor.db AppLog.db; do
  [ -f "$station/$db" ] || install -m 600 "$build/$db" "$station/$db"
done

# A fresh station has no account: make an Installer account with a random password
# and show it this once. It is not stored anywhere in the clear.
accounts=$(sqlite3 "$station/velkor.db" 'SELECT count(*) FROM users;')
if [ "$accounts" -eq 0 ]; then
  password=$(head -c 15 /dev/urandom | base64 | tr -d '/+=')
  printf '%s\n' "$password" | "$station/velkor-account" --database "$station/velkor.db" Installer Installer
  printf '\nFirst account made. Log in as "Installer" with the password: %s\n' "$password"
  printf 'It is shown only now; add your own accounts with %s/velkor-account.\n\n' "$station"
  unset password
fi

# The demo workspace is the operator's file once copied: an existing one is kept.
# On a first run the station is told to open it at start, as its last file.
demo_file=$station/VelkorDemo.xml
demo_source=$root/resources/demo/VelkorDemo.xml
[ -f "$demo_file" ] || [ ! -f "$demo_source" ] || install -m 600 "$demo_source" "$demo_file"
settings=$station/setting.ini
if $demo && [ -f "$demo_file" ] && ! grep -q '^recentFileList=' "$settings" 2>/dev/null; then
  # Quoted, so that a comma in the path does not make it a list.
  entry=$(printf '%s' "$demo_file" | sed 's/\\/\\\\/g; s/"/\\"/g')
  entry="recentFileList=\"$entry\""
  if grep -q '^\[General\]' "$settings" 2>/dev/null; then
    sed -i "/^\[General\]/a $(printf '%s' "$entry" | sed 's/[\\&/]/\\&/g')" "$settings"
  else
    { printf '[General]\n%s\n\n' "$entry"; cat "$settings" 2>/dev/null || true; } >"$settings.new"
    mv "$settings.new" "$settings"
  fi
fi

$prepare_only && exit 0
if ! $demo; then
  exec "$station/velkor-palisor"
fi

# The demo workspace's sites, each on a loopback address of its own (127.0.0.2 to
# 127.0.0.6): three energizer controllers, a taut-wire sensor unit and a taut-wire
# node controller. The station keeps a site's voltage history by its address, so
# sites sharing one would share one history. Each pushes its states every second
# and raises and clears an alarm now and then, so the station shows states move.
sim=$build/tools/velkor-controller-sim
work=$(mktemp -d)
pids=()
declare -A sim_pid
stop_simulators() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop_simulators EXIT
trap 'exit 130' INT TERM

# One simulator listening on `host`:`port`, raising an alarm on device `address`
# `delay` seconds after its start and ending it 20 seconds later, over and over (its
# --demo). The alarm is all it changes: a zone the operator switched stays switched.
start_simulator() {
  local name=$1 kind=$2 host=$3 port=$4 address=$5 delay=$6
  "$sim" --kind "$kind" --address "$host" --port "$port" --push-ms 1000 --demo "$address:${delay}000:20000" \
    </dev/null >"$work/$name.log" 2>&1 &
  sim_pid[$name]=$!
  pids+=($!)
}

# Every scripted alarm is on a device the demo's maps show: energizer 1 of each
# energizer site (its zone 1 fence line), east sensor 3 (the second sector), node 1
# (its first sensor, the control room's sector). The first rises soon after the start.
start_simulator energizers-1 qx5 127.0.0.2 6201 1 8
start_simulator energizers-2 qx5 127.0.0.3 6202 1 35
start_simulator energizers-3 qx5 127.0.0.4 6203 1 50
start_simulator sensors tws 127.0.0.5 6211 3 25
start_simulator nodes twnc 127.0.0.6 6212 1 40

# Each simulator says "listening <port>" once it accepts connections; one that
# ended instead (its port taken) is reported and the others go on.
for name in energizers-1 energizers-2 energizers-3 sensors nodes; do
  for _ in $(seq 50); do
    grep -q '^listening' "$work/$name.log" 2>/dev/null && break
    kill -0 "${sim_pid[$name]}" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^listening' "$work/$name.log" || printf 'simulator %s: %s\n' "$name" "$(cat "$work/$name.log")" >&2
done

"$station/velkor-palisor"
