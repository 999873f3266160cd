#!/usr/bin/env bash
# Builds Tarnwick and starts it in the folder this command was given in.
set -euo pipefail
start_folder=$(pwd)
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
cd "$start_folder"
exec "$root/build/bin/tarnwick" "$@"
