#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and libFuzzer (AddressSanitizer + UBSan) in build-fuzz/,
# then runs each for the given time, one after the other (or JOBS of them at once).
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     default 60 seconds, every target
# Each target starts from its seeds (fuzz/seeds/<target>/) and keeps what it finds in
# build-fuzz/corpus/<target>/; a finding is written as build-fuzz/findings/<target>/crash-*.
# The closing line of each run gives its executions and coverage; the script fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

packages=(clang libclang-rt-dev)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || PERICONF_NEED_SETUP=1
done
[ -n "${PERICONF_NEED_SETUP:-}" ] && BUILD_DIR=build bash scripts/setup.sh

build_dir=${BUILD_DIR:-build-fuzz}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  # -Werror stays with the project compiler (gcc): clang warns of other things.
  CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPERICONF_FUZZ=ON \
    -DPERICONF_WERROR=OFF
fi
cmake --build "$build_dir" -j"${BUILD_JOBS:-4}" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for d in fuzz/seeds/*/; do targets+=("$(basename "$d")"); done
fi

run_one() {
  local t=$1 corpus=$build_dir/corpus/$1 findings=$build_dir/findings/$1
  mkdir -p "$corpus" "$findings"
  local log=$build_dir/fuzz-$t.log
  "$build_dir/bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
    -timeout=10 -rss_limit_mb=2048 "$corpus" "fuzz/seeds/$t" > "$log" 2>&1
  local rc=$?
  local runs cov
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
  echo "fuzz $t: ${runs:-?} runs in ${seconds} s, coverage ${cov:-?}, exit $rc"
  if [ $rc -ne 0 ]; then tail -n 40 "$log"; fi
  return $rc
}

# The readers that take a path write and sync their files: in memory they run many times faster.
if [ -z "${FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then FUZZ_TMPDIR=/dev/shm; fi
[ -n "${FUZZ_TMPDIR:-}" ] && export TMPDIR=$FUZZ_TMPDIR

status=0
jobs_at_once=${JOBS:-1}
pids=()
for t in "${targets[@]}"; do
  if [ ! -x "$build_dir/bin/fuzz_$t" ]; then echo "fuzz: no target $t" >&2; status=2; continue; fi
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs_at_once" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
