#!/usr/bin/env bash
# Sets up everything the build needs and builds: the Debian packages in scripts/debian-packages.txt,
# the pinned front-end packages (npm ci), then configure and build. Each step is skipped when it
# has nothing to do, so a second run is quick. Extra arguments go to the configure step
# (for example -DTOVIK_EDITION=file-manager). TOVIK_BUILD_TARGETS names the targets to build
# (all of them when unset).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build_dir=${TOVIK_BUILD_DIR:-$root/build}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
while read -r package; do
  [ -z "$package" ] && continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' scripts/debian-packages.txt)
# Node.js may come from another source than Debian; a working node and npm is what counts.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

lock_hash=$(sha256sum package-lock.json | cut -d' ' -f1)
stamp=node_modules/.tovik-lock-sha256
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_hash" ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  echo "$lock_hash" > "$stamp"
fi

# The configured edition (terminal unless -DTOVIK_EDITION=... says otherwise) is the one tested
# and installed; the other editions' programs are built in the same tree beside it.
if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DTOVIK_OTHER_EDITIONS=ON "$@" >/dev/null
fi
read -r -a targets <<<"${TOVIK_BUILD_TARGETS:-}"
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build_dir" --target "${targets[@]}"
else
  cmake --build "$build_dir"
fi
