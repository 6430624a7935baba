#!/usr/bin/env bash
# The part of scripts/test.sh that runs inside the private D-Bus session.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TOVIK_BUILD_DIR:-$root/build}
# The page tests serve the page script that this build tree joined.
export TOVIK_BUILD_DIR=$build_dir
artifacts=$root/test-artifacts
mkdir -p "$artifacts"

# Tests must not read or write the user's own settings, keyring or web data.
scratch=$(mktemp -d /tmp/tovik-test.XXXXXX)
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache
export XDG_RUNTIME_DIR=$scratch/runtime TOVIK_TEST_ARTIFACTS=$artifacts
# No accessibility bus: it only adds noise and start-up time to every WebKit test.
export NO_AT_BRIDGE=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Xvfb picks a free display and tells us which.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1600x1000x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -u "$display_fd" display_number
export DISPLAY=":$display_number"
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# An unlocked login keyring with an empty password, as a fresh desktop session has.
# gnome-keyring takes an empty password on stdin for none and asks a prompter instead, so the
# scratch keyring gets a password of its own.
eval "$(printf 'tovik-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true

status=0
# TOVIK_TEST_ONLY=REGEX runs only the ctest tests whose names match, and neither node suite: for
# working on one part.
only=()
[ -n "${TOVIK_TEST_ONLY:-}" ] && only=(-R "$TOVIK_TEST_ONLY")
# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, when that build is
# given: any report from our code fails its test. First, so that the runners' own summaries of the
# normal build close the output.
if [ -n "${TOVIK_SANITIZE_BUILD_DIR:-}" ]; then
  echo "test: sanitizer build ($TOVIK_SANITIZE_BUILD_DIR)"
  # A leak is suppressed when any frame kept of its allocation lies in a listed library, and GLib's
  # main loop is below nearly all of our code: only the frames nearest the allocation are kept, so
  # a system library matches only where it allocated itself.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:strict_string_checks=1:malloc_context_size=5" \
    LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="suppressions=$root/tests/sanitizers/ubsan.supp:print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir "$TOVIK_SANITIZE_BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 300 "${only[@]}" ||
    status=$?
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 300 "${only[@]}" ||
  status=$?
[ ${#only[@]} -gt 0 ] && exit $status
# The terminal page in Chromium against a stub bridge; its runner's summary closes the output.
node --test "$root/tests/page/" || status=$?
node --test "$root/page-scripts/" || status=$?
exit $status
