#!/usr/bin/env bash
# Builds the libFuzzer targets in their own directory (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while, all at once, seeded from its corpus in
# the repository. New inputs go to a scratch directory; a crash is kept in test-artifacts/fuzz.
#   scripts/fuzz.sh [seconds per target, default 30] [target name...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
build_dir=${TOVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}
artifacts=$root/test-artifacts/fuzz
mkdir -p "$artifacts"

if [ ! -f "$build_dir/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build_dir" -G Ninja -DTOVIK_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" --target tovik_fuzzers

scratch=$(mktemp -d /tmp/tovik-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

names=() pids=()
while IFS=$'\t' read -r name program corpus; do
  [ -z "$name" ] && continue
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  mkdir -p "$scratch/$name"
  # The first directory takes what the run finds; the seeds in the repository stay as they are.
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$artifacts/$name-" "$scratch/$name" "$corpus" \
    >"$scratch/$name.log" 2>&1 &
  names+=("$name") pids+=($!)
done <"$build_dir/fuzzers.txt"

status=0
for i in "${!names[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]}: $(grep -E '^#[0-9]+.*(DONE|pulse)' "$scratch/${names[$i]}.log" | tail -1)"
  else
    status=1
    echo "fuzz: ${names[$i]} FAILED"
    tail -60 "$scratch/${names[$i]}.log"
    cp "$scratch/${names[$i]}.log" "$artifacts/${names[$i]}.log"
  fi
done
echo "fuzz: ${#names[@]} targets, ${seconds} s each"
exit $status
