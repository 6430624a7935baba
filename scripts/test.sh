#!/usr/bin/env bash
# Sets up, builds and runs every test. The tests need a display, a session bus and a keyring:
# this script starts Xvfb, a private D-Bus session and gnome-keyring itself, so that it runs the
# same on a desktop, over ssh and in CI. Besides the normal build it runs every fuzz target for
# a while (scripts/fuzz.sh, build-fuzz/) and the tests once more built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/). TOVIK_QUICK_TEST=1 leaves both out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
export TOVIK_BUILD_DIR=${TOVIK_BUILD_DIR:-$root/build}
status=0
if [ -z "${TOVIK_QUICK_TEST:-}" ]; then
  "$root/scripts/fuzz.sh" "${TOVIK_FUZZ_SECONDS:-30}" || status=$?
  sanitize_dir=${TOVIK_SANITIZE_BUILD_DIR:-$root/build-asan}
  if [ ! -f "$sanitize_dir/build.ninja" ]; then
    # Warnings are held to the normal build: with the sanitizers GCC warns inside the standard
    # library. -O1 with line tables builds in a fraction of the time and still names every line.
    cmake -S "$root" -B "$sanitize_dir" -G Ninja -DTOVIK_SANITIZE=ON -DTOVIK_WERROR=OFF \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" >/dev/null
  fi
  # The generators run during the build; what they leave allocated at exit is no test's concern.
  ASAN_OPTIONS=detect_leaks=0 cmake --build "$sanitize_dir"
  export TOVIK_SANITIZE_BUILD_DIR=$sanitize_dir
fi
dbus-run-session -- "$root/scripts/test-session.sh" || status=$?
exit $status
