#!/usr/bin/env bash
# Sets up, builds one edition's program alone (not the tests) and starts it: the terminal, or the
# edition named by TOVIK_EDITION (file-manager, system-monitor, remote-desktop). Arguments go to the
# application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
edition=${TOVIK_EDITION:-terminal}
case "$edition" in
  terminal | file-manager | system-monitor | remote-desktop) ;;
  *) echo "run: unknown edition '$edition' (terminal, file-manager, system-monitor, remote-desktop)" >&2
     exit 2 ;;
esac
TOVIK_BUILD_TARGETS=tovik-$edition "$root/scripts/setup.sh"
exec "${TOVIK_BUILD_DIR:-$root/build}/src/main/tovik-$edition" "$@"
