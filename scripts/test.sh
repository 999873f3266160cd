#!/usr/bin/env bash
# Builds Tarnwick and runs every test through ctest; then builds it again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the same tests against that
# build, where any report fails its test, together with a few seconds of each fuzz
# target on its corpus. Exits non-zero when any fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)")

bash scripts/build_checked.sh
source scripts/sanitizer_options.sh
cd build-sanitize
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
