#!/usr/bin/env bash
# Starts an edition's program as a new user would, on a machine where the platform cannot be
# reached: in a network namespace of its own with only loopback, where the one way out is a proxy
# that closes every connection unanswered. On a display of its own, the window that stays after the
# splash must carry the edition's own class and title and show the offline page, and the page's
# retry must make a new request for the platform.
#   starts_offline.sh PROGRAM IDENTIFIER ENGLISH_TITLE
set -euo pipefail
program=$1 identifier=$2 title=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! unshare -rn true 2>/dev/null; then
  echo "skipped: no network namespace can be made here (unshare -rn)"
  exit 77
fi
scratch=$(mktemp -d /tmp/tovik-edition.XXXXXX)
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

exec {display_fd}<> <(:)
setsid Xvfb -displayfd "$display_fd" -screen 0 1600x1000x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 -u "$display_fd" display_number
display=":$display_number"

# The whole environment is the test's: English, no session bus (nothing to autolaunch one), the
# proxy as the only route.
setsid timeout 120 unshare -rn sh -c '
  ip link set lo up || exit 1
  node "$1" 3128 "$2/proxy.log" &
  for i in $(seq 50); do grep -q listening "$2/proxy.log" 2>/dev/null && break; sleep 0.1; done
  exec env -i PATH=/usr/bin:/bin HOME="$2/home" XDG_RUNTIME_DIR="$2/runtime" \
    XDG_CONFIG_HOME="$2/home/.config" XDG_DATA_HOME="$2/home/.local/share" \
    XDG_CACHE_HOME="$2/home/.cache" DISPLAY="$3" LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=en \
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent NO_AT_BRIDGE=1 \
    https_proxy=http://127.0.0.1:3128 http_proxy=http://127.0.0.1:3128 "$4"
' sh "$here/unreachable_proxy.mjs" "$scratch" "$display" "$program" >"$scratch/app.log" 2>&1 &
pids+=($!)

fail() {
  echo "FAILED: $*"
  echo "--- application output"; cat "$scratch/app.log"
  echo "--- proxy log"; cat "$scratch/proxy.log" 2>/dev/null || true
  exit 1
}
connects() { grep -c "^CONNECT " "$scratch/proxy.log" 2>/dev/null || true; }

# The offline page never reports ready, so the main window shows when the splash times out (30 s).
for _ in $(seq 600); do
  grep -q "splash: closed after" "$scratch/app.log" && break
  sleep 0.1
done
grep -q "splash: closed after" "$scratch/app.log" || fail "the splash never closed"
[ "$(connects)" -ge 1 ] || fail "no request for the platform went out"

classname="^${identifier//./\\.}\$"
windows=$(DISPLAY=$display xdotool search --onlyvisible --classname "$classname" 2>/dev/null || true)
[ "$(wc -w <<<"$windows")" = 1 ] || fail "visible windows of class $identifier: '$windows'"
name=$(DISPLAY=$display xdotool getwindowname "$windows")
[ "$name" = "$title" ] || fail "the window is titled '$name', not '$title'"
other=$(DISPLAY=$display xdotool search --onlyvisible --classname '^io\.tovik\.desktop\.terminal$' || true)
[ -z "$other" ] || fail "a window of the terminal's class is open"

# The offline page's background, wherever the page has no text.
DISPLAY=$display import -window "$windows" "$scratch/window.png"
for point in 20x20 20x300 1200x700; do
  colour=$(convert "$scratch/window.png" -crop "1x1+${point%x*}+${point#*x}" -format '%[hex:p{0,0}]' info:)
  [ "${colour:0:6}" = "0B1220" ] || fail "the window shows #$colour at $point, not the offline page"
done

# Every 10 s the page loads the start address again: a new request for the platform.
before=$(connects)
for _ in $(seq 150); do
  [ "$(connects)" -gt "$before" ] && break
  sleep 0.1
done
[ "$(connects)" -gt "$before" ] || fail "no retry within 15 s"
grep -qv "^CONNECT app\.tovik\.io:443 \|^listening$" "$scratch/proxy.log" &&
  fail "a request for another host went out"
grep -q "ticket" "$scratch/app.log" && fail "the output names a ticket"
echo "$identifier: window '$name', offline page shown, $(connects) requests for the platform"
