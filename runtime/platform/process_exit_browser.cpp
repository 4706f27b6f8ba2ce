// SPDX-License-Identifier: GPL-2.0-or-later
#include <emscripten/em_asm.h>

#include <cstdint>
#include <cstdio>
#include <limits>

#include "runtime/platform/futex.h"
#include "runtime/platform/process_exit.h"

namespace {

std::uint32_t never_changed = 0;

}  // namespace

void end_host_process(int status) {
    std::fflush(nullptr);
    // The toolchain's own exit from a worker goes through the page's thread and throws there
    // and in the workers it stops; the page ends the program in its own way instead. Outside
    // a page (a test under Node) the process ends.
    MAIN_THREAD_ASYNC_EM_ASM(
        {
            if (Module["gravelEnded"]) {
                Module["gravelEnded"]($0);
            } else {
                process.exit($0);
            }
        },
        status);
    for (;;) {
        futex_wait(&never_changed, 0, std::numeric_limits<std::int32_t>::max());
    }
}
