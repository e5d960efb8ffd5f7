#!/usr/bin/env bash
# Runs every libFuzzer target (or the ones named) for SECONDS each, from its committed seed
# corpus in fuzz/corpus/<target>/, and prints executions, coverage and crashes per target.
#   fuzz/run_all.sh [SECONDS] [TARGET...]      SECONDS defaults to 60
#   FUZZ_JOBS=2 fuzz/run_all.sh 600            two targets at a time
#   FUZZ_KEEP_GOING=1 fuzz/run_all.sh 600 T    go on after a crash (libFuzzer's fork mode), so
#                                              a known fault does not end the run early
# SECONDS in the table is the time a target ran (less when it stopped at a crash).
# New inputs go to a temporary working corpus, so the committed one stays small. Logs and
# any crash reproducers are kept in the printed work folder when a target crashed.
# Builds the "fuzz" CMake preset (clang) first when needed. Not part of scripts/test.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-1}
mode=()
if [[ "${FUZZ_KEEP_GOING:-0}" == 1 ]]; then mode=(-fork=1 -ignore_crashes=1); fi

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

build="$root/build-fuzz"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  (cd "$root" && cmake --preset fuzz >/dev/null)
fi
(cd "$root" && cmake --build --preset fuzz --target "${targets[@]}" >/dev/null)

work=$(mktemp -d "${TMPDIR:-/tmp}/slotex-fuzz.XXXXXX")

run_one() {
  local target=$1 dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  # A run ends at the time limit or at the first crash; either way the stats are printed.
  local start=$SECONDS
  "$build/fuzz/$target" "${mode[@]}" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$root/fuzz/corpus/$target" \
    >"$dir/log" 2>&1 || true
  echo $((SECONDS - start)) >"$dir/seconds"
}

running=0
for target in "${targets[@]}"; do
  run_one "$target" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

crashed=0
printf '%-22s %8s %12s %8s %9s %7s\n' TARGET SECONDS EXECUTIONS EDGES FEATURES CRASHES
for target in "${targets[@]}"; do
  dir="$work/$target"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  # The last status line carries the final coverage: "#N ... cov: E ft: F ...". Fork mode
  # prints no final stats; its status lines ("#N: cov: ...") count the executions.
  status=$(grep -E '^#[0-9]+.* cov: ' "$dir/log" | tail -1 || true)
  if [[ -z "$execs" ]]; then execs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$status"); fi
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  crashes=$(find "$dir/artifacts" -type f | wc -l)
  printf '%-22s %8s %12s %8s %9s %7s\n' "$target" "$(cat "$dir/seconds")" "${execs:-?}" "${edges:-?}" \
    "${features:-?}" "$crashes"
  if ((crashes > 0)); then
    crashed=1
    find "$dir/artifacts" -type f -printf '  reproducer: %p\n' | head -5
    if ((crashes > 5)); then echo "  ... and $((crashes - 5)) more"; fi
  fi
done

if ((crashed)); then
  echo "logs and reproducers kept in $work"
  exit 1
fi
rm -rf "$work"
