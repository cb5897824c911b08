#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only interface is the
# loopback: tests and benchmarks reach their own servers on 127.0.0.0/8 and
# nothing else, even where a fixture names an address of a real network.
# As root the namespace is made directly. Any other user gets one inside a user
# namespace of its own (the kernel must allow unprivileged user namespaces): the
# loopback is brought up with the capabilities that namespace grants, which are
# then dropped, so the command runs as the same user with no privilege at all.
# Where neither is possible the command is not run: it fails with a message.
set -euo pipefail
ip=$(PATH=$PATH:/usr/sbin:/sbin command -v ip || true)
need() {
  echo "loopback-only: $1; the tests are not run on the machine's network." >&2
  echo "loopback-only: run them as root, or allow unprivileged user namespaces" \
       "(sysctl kernel.unprivileged_userns_clone=1 and user.max_user_namespaces > 0)." >&2
  exit 1
}
command -v unshare >/dev/null || need "unshare (util-linux) is missing"
[ -n "$ip" ] || need "ip (iproute2) is missing"

if [ "$(id -u)" = 0 ] && unshare -n true 2>/dev/null; then
  exec unshare -n -- sh -c '"$0" link set lo up && exec "$@"' "$ip" "$@"
fi
setpriv=$(command -v setpriv || true)
[ -n "$setpriv" ] || need "setpriv (util-linux) is missing"
# --keep-caps hands the namespace's capabilities to the shell, which needs them
# to bring the loopback up; setpriv clears them before the command starts.
if unshare --net --map-current-user --keep-caps -- "$ip" link set lo up 2>/dev/null; then
  exec unshare --net --map-current-user --keep-caps -- sh -c '"$0" link set lo up && exec "$@"' "$ip" \
    "$setpriv" --inh-caps=-all --ambient-caps=-all --bounding-set=-all -- "$@"
fi
need "no network namespace can be made here"
