#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing), then configures and builds.
#   bash scripts/setup.sh [TARGET...]   the targets named (scripts/run-periconf.sh: what it runs), or all
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config ninja-build clang libclang-rt-dev
          libjsoncpp-dev libpugixml-dev libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
          googletest libgtest-dev libgmock-dev google-mock libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# BUILD_DIR names the build folder, PERICONF_CMAKE_ARGS adds options to its first configuration
# (scripts/test.sh uses both for the sanitizer builds), JOBS the build's parallelism.
build_dir=${BUILD_DIR:-build}
if [ ! -f "$build_dir/CMakeCache.txt" ] || [ ! -f "$build_dir/build.ninja" ]; then  # a set-up cut short configures again
  # shellcheck disable=SC2086
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${PERICONF_CMAKE_ARGS:-}
fi
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" "${targets[@]}"
