#!/usr/bin/env bash
# Installs, from Debian's archive, every package that building, running and testing
# Tarnwick needs, and nothing that is already there. The one list of build needs.
# Packages named as arguments are installed as well (the picture script's browser).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-wayland
    libglib2.0-dev
    libicu-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-format
    clang libclang-rt-14-dev llvm
    tree
    slurm-wlm munge parallel python3 e2fsprogs
    dpkg-dev file lintian appstream desktop-file-utils
    xdg-utils
    xvfb openbox xdotool x11-utils
    dbus-daemon at-spi2-core python3-pyatspi
    fonts-ipafont-gothic fonts-dejavu-core
    chromium chromium-driver python3-selenium
    nginx
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
