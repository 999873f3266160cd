#!/usr/bin/env bash
# Configures and builds Tarnwick in ./build (after installing what is missing): the
# targets named as arguments with what they need, or everything.
# Usage: bash scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build "${targets[@]}"
