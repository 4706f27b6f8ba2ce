#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds every layer of the runtime and the game as a shared library linked with
# -Wl,--no-undefined against the layers below it alone (docs/architecture.md): a call from
# a lower layer into a higher one, even one that dodged the include check with a
# hand-written declaration, fails to link. Static libraries would never complain.
# Usage: tools/layer_check_build.sh [build folder, default build-layers]
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-build-layers}"
tools/install_dependencies.sh build
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Debug -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF \
    -DGRAVEL_WARNINGS_AS_ERRORS=ON -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-undefined \
    "${launcher[@]}" >/dev/null
cmake --build "$folder" -j"$(nproc)" --target runtime_base runtime_values runtime_screen \
    runtime_keyboard runtime_frames runtime_terminal runtime_window_state program_icon \
    runtime_window runtime_application runtime_main game grease-on-the-gravel
echo "Every layer links against the layers below it alone."
