#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what is missing, builds and starts the game with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"
tools/install_dependencies.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target grease-on-the-gravel -j"$(nproc)"
exec build/grease-on-the-gravel "$@"
