#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds the game when a source has changed and starts it with
# the arguments given. The build has a folder of its own (./test.sh builds into build/ with
# other options, so sharing one would rebuild everything each time the other ran), and its
# output is shown only when it fails.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_dependencies.sh build
build=build-run
log="$(mktemp)"
# Configured once; after that cmake --build configures again by itself when a CMake file
# has changed. Ninja finds that nothing has changed in a fraction of a second, where make
# takes seconds on a busy machine.
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    echo "Building the game into $build/ (once; later starts are quick)..."
    if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
        >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log" "$build/CMakeCache.txt"
        exit 1
    fi
fi
if ! cmake --build "$build" --target grease-on-the-gravel -j"$(nproc)" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
exec "$build/grease-on-the-gravel" "$@"
