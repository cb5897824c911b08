#!/usr/bin/env bash
# Runs a command with N busy processes beside it, as a machine busy with other
# builds would be: what passes only on a quiet machine fails here.
#   scripts/under-load.sh 16 scripts/test.sh
# The busy processes end with the command; its exit status is the script's.
set -euo pipefail
if [ $# -lt 2 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/under-load.sh <busy processes> <command> [arguments...]" >&2
  exit 2
fi
count=$1
shift
busy=()
stop_busy() {
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
}
trap stop_busy EXIT
for ((i = 0; i < count; ++i)); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "under-load: $count busy processes beside: $*" >&2
"$@"
