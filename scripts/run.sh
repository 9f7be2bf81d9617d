#!/usr/bin/env bash
# Builds the program and its sample catalogue, and starts it there. Only what the program
# needs is installed and built: the tests, fuzzers and benchmarks are scripts/test.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --program
build_dir=${BUILD_DIR:-build}
# A folder configured here leaves the tests and benchmarks out; scripts/test.sh turns them on.
options=()
[ -f "$build_dir/CMakeCache.txt" ] || options=(-DORLANEVA_BUILD_TESTS=OFF -DORLANEVA_BUILD_BENCH=OFF)
cmake -S . -B "$build_dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target orlaneva sample_catalogue_files
exec "$build_dir/app/orlaneva"
