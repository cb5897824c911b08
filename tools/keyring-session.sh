#!/bin/sh
# Runs a command against a private, unlocked GNOME Keyring. Call it inside
# dbus-run-session, which gives the keyring its own session bus:
#   dbus-run-session -- tools/keyring-session.sh <command> [args...]
# HOME and XDG_RUNTIME_DIR point at a fresh folder, so parallel runs never share a
# keyring or a control socket, and nothing is left behind.
set -e
session=$(mktemp -d)
trap 'rm -rf "$session"' EXIT
export HOME="$session" XDG_RUNTIME_DIR="$session"
# A non-empty password on stdin creates and unlocks the login keyring without a prompt.
eval "$(printf '%s' "${KEYRING_PW:-velkor-test}" | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
# The daemon answers before it has taken its bus name and made that keyring: a
# command that came first would start a second daemon through the bus, or find no
# login collection, and be asked for a password. Wait until the daemon owns the
# name (asked of the bus, which starts nothing) and its login keyring stands
# unlocked.
ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' &&
    dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets/collection/login \
      org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null |
    grep -q 'boolean false'
}
tries=0
until ready; do
  tries=$((tries + 1))
  if [ "$tries" -gt 300 ]; then
    echo "keyring-session: the login keyring was not unlocked within 30 s" >&2
    exit 1
  fi
  sleep 0.1
done
"$@"
