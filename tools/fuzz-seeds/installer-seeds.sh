#!/usr/bin/env bash
# Writes the seed inputs of the installer readers' fuzz targets: small ar archives laid out as
# packages are, and small ELF files with the signature sections. The seeds in the repository
# were made with it; run it again after changing what the readers look for.
#   tools/fuzz-seeds/installer-seeds.sh [ar seed folder] [ELF seed folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
ar_dir=${1:-$root/src/platform/installers/ar_archive_fuzz_corpus}
elf_dir=${2:-$root/src/platform/installers/elf_sections_fuzz_corpus}
mkdir -p "$ar_dir" "$elf_dir"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One member: its 60-byte header, its bytes, and the padding byte that keeps the next one even.
member() {
  local name=$1 data=$2
  printf '%-16s%-12s%-6s%-6s%-8s%-10s`\n' "$name" 0 0 0 100644 "${#data}"
  printf '%s' "$data"
  if [ $((${#data} % 2)) -eq 1 ]; then printf '\n'; fi
}
signature=$'-----BEGIN PGP SIGNATURE-----\n\niQEzBAABCAAdFiEE\n=AAAA\n-----END PGP SIGNATURE-----\n'

{ printf '!<arch>\n'
  member debian-binary $'2.0\n'
  member control.tar.xz 'control'
  member data.tar.xz 'data!'
  member _gpgorigin "$signature"
} >"$ar_dir/signed_package"
{ printf '!<arch>\n'
  member debian-binary $'2.0\n'
  member control.tar.gz 'control'
  member data.tar 'data'
} >"$ar_dir/unsigned_package"
# GNU ar ends names with "/".
{ printf '!<arch>\n'
  member debian-binary/ $'2.0\n'
  member control.tar.zst/ 'odd'
  member data.tar.zst/ 'x'
} >"$ar_dir/slashed_names"
{ printf '!<arch>\n'
  for i in $(seq 1 17); do member "m$i" ''; done
} >"$ar_dir/too_many_members"
printf '!<arch>\n' >"$ar_dir/no_members"

# An empty object for each class, with the sections added as the signing tools add them.
: >"$scratch/empty.s"
as --64 -o "$scratch/64.o" "$scratch/empty.s"
as --32 -o "$scratch/32.o" "$scratch/empty.s"
printf 'sig' >"$scratch/sig"
printf 'key' >"$scratch/key"
add_sections=(--add-section ".sha256_sig=$scratch/sig" --set-section-flags .sha256_sig=noload,readonly
              --add-section ".sig_key=$scratch/key" --set-section-flags .sig_key=noload,readonly)
objcopy --strip-all "${add_sections[@]}" "$scratch/64.o" "$elf_dir/elf64_signed"
objcopy --strip-all "${add_sections[@]}" "$scratch/32.o" "$elf_dir/elf32_signed"
# A signature section without file bytes, and a key section repeated.
objcopy --strip-all --rename-section .bss=.sha256_sig "$scratch/64.o" "$elf_dir/elf64_nobits"
objcopy --strip-all --rename-section .data=.sig_key --rename-section .bss=.sig_key \
  "$scratch/64.o" "$elf_dir/elf64_repeated"
