#!/usr/bin/env bash
# Builds Tarnwick and starts it in the folder this command was given in.
set -euo pipefail

# The window needs a display; without one, say so before any install or build.
case "${QT_QPA_PLATFORM:-}" in
    "" | xcb* | wayland*)
        if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            echo "Tarnwick cannot start: it needs a display for its window, and neither DISPLAY nor WAYLAND_DISPLAY is set (start it from a desktop session)." >&2
            exit 1
        fi
        ;;
esac

start_folder=$(pwd)
root="$(cd "$(dirname "$0")/.." && pwd)"
# Only the program and the files it reads beside it, not the tests and tools.
bash "$root/scripts/build.sh" tarnwick
cd "$start_folder"
exec "$root/build/bin/tarnwick" "$@"
