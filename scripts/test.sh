#!/usr/bin/env bash
# Sets up and builds when needed, then runs the whole test suite.
#   bash scripts/test.sh          the normal build (build/)
#   bash scripts/test.sh --asan   AddressSanitizer + UndefinedBehaviorSanitizer, leaks checked (build-asan/)
#   bash scripts/test.sh --tsan   ThreadSanitizer (build-tsan/)
# Under a sanitizer every report fails the run: a report ends the process that makes it (so the test
# fails), and the reports that the runtime writes to files (<build folder>/sanitizer-reports/, also of
# processes a test starts) are printed at the end and fail the run as well.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
cmake_args=
case "$mode" in
  "") build_dir=${BUILD_DIR:-build} ;;
  --asan) build_dir=${BUILD_DIR:-build-asan}; cmake_args="-DPERICONF_SANITIZE=address,undefined" ;;
  --tsan) build_dir=${BUILD_DIR:-build-tsan}; cmake_args="-DPERICONF_SANITIZE=thread" ;;
  *) echo "usage: bash scripts/test.sh [--asan|--tsan]" >&2; exit 2 ;;
esac

BUILD_DIR=$build_dir PERICONF_CMAKE_ARGS=$cmake_args bash scripts/setup.sh

reports=
if [ -n "$mode" ]; then
  reports=$(cd "$build_dir" && pwd)/sanitizer-reports
  rm -rf "$reports"
  mkdir -p "$reports"
  common="log_path=$reports/report:print_stacktrace=1:halt_on_error=1"
  export ASAN_OPTIONS="$common:detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="$common"
  export UBSAN_OPTIONS="$common"
  export TSAN_OPTIONS="$common:second_deadlock_stack=1"
fi

status=0
# Slower under a sanitizer: a test gets more time there.
timeout=300
[ -n "$mode" ] && timeout=900
(cd "$build_dir" && ctest --output-on-failure --timeout "$timeout" -j"${JOBS:-$(nproc)}") || status=$?

if [ -n "$reports" ] && compgen -G "$reports/report*" > /dev/null; then
  echo "sanitizer reports:" >&2
  for f in "$reports"/report*; do
    echo "== $f" >&2
    head -n 60 "$f" >&2
  done
  status=1
fi
exit $status
