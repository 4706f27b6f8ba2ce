#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages the project needs, only those that are missing.
# Usage: tools/install_dependencies.sh build|package|test|clang|debian-check|web|web-test
# build: what the program needs to build; package: that and what `cpack -G DEB` and the
# package check need; test: what every test runs as well, the Clang builds included;
# clang: the same; debian-check: what tools/fresh_debian_check.sh runs on the host; web: what
# the browser build needs (tools/build_web.sh); web-test: that and the browsers its tests
# drive (tools/web_tests.sh).
set -euo pipefail
mode="${1:-build}"

packages=(cmake g++ make ninja-build pkg-config freeglut3-dev libglew-dev libglu1-mesa-dev libx11-dev
    libncurses-dev libgl1-mesa-dri xfonts-base)
if [[ "$mode" == package || "$mode" == test || "$mode" == clang ]]; then
    packages+=(dpkg-dev file lintian)
fi
if [[ "$mode" == test || "$mode" == clang ]]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps x11-utils faketime
        python3 tmux clang-format clang libclang-rt-14-dev git desktop-file-utils man-db
        ncurses-bin binutils gdb libxtst6 dosbox x11-xkb-utils)
fi
if [[ "$mode" == debian-check ]]; then
    packages=(debootstrap git util-linux)
fi
if [[ "$mode" == web || "$mode" == web-test ]]; then
    packages=(cmake make emscripten googletest python3 ca-certificates)
    if [[ "$mode" == web-test ]]; then
        packages+=(chromium firefox-esr)
    fi
    # A Node from outside Debian brings its own npm, which Debian's npm package conflicts
    # with: Debian's are installed only where either command is missing.
    if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
        packages+=(nodejs npm)
    fi
fi

# One query for all of them: ./run.sh asks on every start, and it should start at once.
declare -A installed=()
while read -r package status; do
    if [[ "$status" == "install ok installed" ]]; then
        installed["$package"]=1
    fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
    if [[ -z "${installed[$package]:-}" ]]; then
        missing+=("$package")
    fi
done
((${#missing[@]} == 0)) && exit 0

sudo_command=()
if ((EUID != 0)); then
    sudo_command=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo_command[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_command[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
