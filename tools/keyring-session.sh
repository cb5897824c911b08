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
"$@"
