#!/usr/bin/env bash
# Sets up, builds and starts the application. Arguments go to the application.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
exec "${TOVIK_BUILD_DIR:-$root/build}/src/main/tovik-terminal" "$@"
