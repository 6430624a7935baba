#!/usr/bin/env bash
# Sets up, builds the application alone (not the tests) and starts it. Arguments go to the
# application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
TOVIK_BUILD_TARGETS=tovik-terminal "$root/scripts/setup.sh"
exec "${TOVIK_BUILD_DIR:-$root/build}/src/main/tovik-terminal" "$@"
