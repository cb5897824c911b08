#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only interface is the
# loopback: tests and benchmarks reach their own servers on 127.0.0.0/8 and
# nothing else, even where a fixture names an address of a real network. Where no
# namespace can be made (no root, no unshare), the command runs as it is.
set -euo pipefail
if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null \
   && unshare -n true 2>/dev/null; then
  exec unshare -n -- sh -c 'ip link set lo up && exec "$@"' loopback-only "$@"
fi
echo "loopback-only: no network namespace here; running with the machine's network" >&2
exec "$@"
