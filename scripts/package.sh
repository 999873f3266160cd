#!/usr/bin/env bash
# Builds the Debian package build/tarnwick_VERSION_ARCH.deb: first what it holds that the
# build makes (both programs, the compressed manual pages and changelog), after installing
# what is missing, then the package. start.sh builds the window program only, and cpack
# builds nothing: on its own it would stop at the first file not built yet.
# Usage: bash scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh tarnwick tarnwick-index tarnwick_compressed_documents
cd build
cpack -G DEB
