#!/usr/bin/env bash
# Sets up, builds and runs every test. The tests need a display, a session bus and a keyring:
# this script starts Xvfb, a private D-Bus session and gnome-keyring itself, so that it runs the
# same on a desktop, over ssh and in CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export TOVIK_BUILD_DIR=${TOVIK_BUILD_DIR:-$root/build}
exec dbus-run-session -- "$root/scripts/test-session.sh"
