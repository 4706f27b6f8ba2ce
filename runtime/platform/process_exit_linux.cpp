// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <cstdlib>

#include "runtime/platform/process_exit.h"

void end_host_process(int status) {
    // fflush(nullptr) flushes every output stream; _Exit below does not.
    std::fflush(nullptr);
    std::_Exit(status);
}
