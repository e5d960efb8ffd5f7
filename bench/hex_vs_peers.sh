#!/usr/bin/env bash
# Times `slotex hex convert` against srec_cat on the same generated 8 MiB Intel HEX file,
# Intel to Intel and Intel to binary, and prints the ratio (slotex time / srec_cat time).
# Needs srecord and a built slotex:  scripts/bootstrap --tools && scripts/slotex --version
#   bench/hex_vs_peers.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
slotex="${SLOTEX:-$root/build/src/app/cli/slotex}"
runs="${1:-5}"
command -v srec_cat >/dev/null || { echo "srec_cat not found: scripts/bootstrap --tools" >&2; exit 1; }
[[ -x "$slotex" ]] || { echo "slotex not built: scripts/slotex --version" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 8 MiB of pseudo-random data as Intel HEX with 16-byte records.
srec_cat -generate 0 0x800000 -random -o "$work/in.hex" -Intel -output-block-size 16 2>/dev/null

# Best of N wall-clock runs, in seconds.
best() {
  local best=""
  for _ in $(seq "$runs"); do
    local s e t
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [[ -z "$best" ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}

printf "%-18s %10s %10s %7s\n" "case" "slotex s" "srec_cat s" "ratio"
for to in intel binary; do
  if [[ $to == intel ]]; then peer=(-Intel -output-block-size 16); else peer=(-binary); fi
  ts=$(best "$slotex" hex convert "$work/in.hex" "$work/out.$to" --to "$to")
  tp=$(best srec_cat "$work/in.hex" -Intel -o "$work/peer.$to" "${peer[@]}")
  printf "%-18s %10.3f %10.3f %7.2f\n" "intel -> $to" "$ts" "$tp" "$(echo "$ts / $tp" | bc -l)"
done
