#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the game for web browsers into build-web/site (or <build dir>/site): the page, its
# scripts and style, its service worker, manifest and icons, the emitted script and worker
# script, and the WebAssembly module, stamped with the build's version. Serve the folder with
# tools/serve_web.py, or with any static web server (README, "Play in a browser").
# Usage: tools/build_web.sh [build dir] [CMake target...]   (default target: the game)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build-web}"
shift || true
targets=("$@")
((${#targets[@]} > 0)) || targets=(grease-on-the-gravel)
# Debian's emscripten runs its optimiser on Node with Debian's own Node modules; a Node from
# elsewhere does not look for modules there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
emcmake cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DGRAVEL_WARNINGS_AS_ERRORS=ON \
    "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}"
echo "Built: $build_dir/site"
