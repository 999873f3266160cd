#!/usr/bin/env bash
# Configures and builds the checked build in ./build-sanitize (after installing what is
# missing): Clang with AddressSanitizer and UndefinedBehaviorSanitizer, plus the fuzz
# targets (cmake/Sanitizers.cmake). Builds the given targets, or everything.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTARNWICK_SANITIZE=ON -DTARNWICK_FUZZ=ON
cmake --build build-sanitize ${1+--target "$@"}
