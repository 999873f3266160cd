#!/usr/bin/env bash
# Builds Tarnwick and runs every test through ctest; exits non-zero when any fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
