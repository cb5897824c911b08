#!/usr/bin/env bash
# Runs a command with N busy processes beside it, as a machine busy with other
# builds would be: what passes only on a quiet machine fails here.
#   scripts/under-load.sh 16 scripts/test.sh
# The busy processes end with the command; its exit status is the script's.
# SIGINT or SIGTERM to the script ends the command and all it started with SIGTERM
# (it runs in a process group of its own for that; SIGINT would not do, as what a
# shell starts in the background ignores it), ends the busy processes and exits
# with 128 + the signal's number, as a shell killed by that signal would.
set -euo pipefail
if [ $# -lt 2 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/under-load.sh <busy processes> <command> [arguments...]" >&2
  exit 2
fi
count=$1
shift
busy=()
command_pid=
stop_busy() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
}
stop_command() {
  local number=$1
  trap - INT TERM
  if [ -n "$command_pid" ]; then
    kill -TERM -- "-$command_pid" 2>/dev/null || true
    wait "$command_pid" 2>/dev/null || true
  fi
  exit $((128 + number))
}
trap stop_busy EXIT
trap 'stop_command 2' INT
trap 'stop_command 15' TERM
for ((i = 0; i < count; ++i)); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "under-load: $count busy processes beside: $*" >&2
# Job control gives the command a process group of its own, whose id is its pid,
# so that one kill reaches all it started. (A command that reads the terminal
# would stop there: the tests and builds this runs do not.)
set -m
"$@" &
command_pid=$!
set +m
# A trapped signal interrupts wait; its trap then ends the script.
status=0
wait "$command_pid" || status=$?
exit "$status"
