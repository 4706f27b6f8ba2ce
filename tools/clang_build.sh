#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the whole tree with Clang, warnings as errors, and runs the unit tests of that
# build: the second compiler catches what GCC lets through.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install_dependencies.sh clang
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGRAVEL_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-clang -j"$(nproc)"
(cd build-clang && ctest --output-on-failure -j"$(nproc)" -L unit)
