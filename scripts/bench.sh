#!/usr/bin/env bash
# Sets up and builds (scripts/setup.sh), then runs every benchmark under a display of its own and
# prints its tables: throughput, keystroke echo, start-up, memory and pastes, each beside its peer
# or limit; the main loop's delay during heavy calls and a streamed download; a download chunk's
# native side beside dd; what listings hold per entry. Every row has its reference, ratio, target
# and spread. Takes about half an hour; BENCH_QUICK=1 runs fewer rounds.
# The benchmarks are not tests: ctest never runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export TOVIK_BUILD_DIR=${TOVIK_BUILD_DIR:-$root/build}
cmake --build "$TOVIK_BUILD_DIR" --target tovik-bench-app tovik-bench-minimal tovik-bench-loop \
  tovik-bench-download tovik-bench-fm-memory tovik-bench-pty >/dev/null

scratch=$(mktemp -d /tmp/tovik-bench-display.XXXXXX)
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 2600x1000x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -u "$display_fd" display_number
export DISPLAY=":$display_number"
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# A private session bus, as the tests have; what the stacks print there is noise.
only=${BENCH_ONLY:-}
if [ -z "$only" ] || [[ ",$only," =~ ,(throughput|echo|startup|memory|paste), ]]; then
  dbus-run-session -- node "$root/bench/run.mjs" 2> >(grep --line-buffered '^bench:' >&2)
fi
# The main loop's delay while sessions are busy (a `yes` flood, a 1 GiB cat, a paste of the input
# cap into a stopped program) and while the page's heaviest calls run.
if [ -z "$only" ] || [[ ",$only," == *",loop,"* ]]; then
  dbus-run-session -- "$TOVIK_BUILD_DIR/bench/tovik-bench-loop" 2> >(grep --line-buffered '^bench:' >&2)
fi
# A download chunk's native side (the bridge's reader and the slot) beside dd, and what listings
# and searches hold per entry beyond their answers' text.
if [ -z "$only" ] || [[ ",$only," == *",download,"* ]]; then
  echo
  "$TOVIK_BUILD_DIR/bench/tovik-bench-download" 100 3
fi
if [ -z "$only" ] || [[ ",$only," == *",fm-memory,"* ]]; then
  echo
  "$TOVIK_BUILD_DIR/bench/file_manager/tovik-bench-fm-memory" /tmp 3
fi
