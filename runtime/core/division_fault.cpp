// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/division_fault.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "runtime/core/errors.h"

namespace {

struct division_fault_state {
    // The handler writes to [1], the waiting thread reads [0].
    int pipe_ends[2] = {-1, -1};
    pthread_t waiter{};
    bool installed = false;
};
division_fault_state division_fault{};

void* wait_for_division_fault(void*) {
    unsigned char signal_seen = 0;
    for (;;) {
        const ssize_t got = read(division_fault.pipe_ends[0], &signal_seen, 1);
        if (got == 1) {
            raise_critical(error_division_by_zero);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The pipe failed: nothing can arrive any more.
        return nullptr;
    }
}

extern "C" void division_fault_handler(int) {
    const int saved_errno = errno;
    const unsigned char signal_seen = 1;
    // The write end does not block: a second fault while the first is being reported has
    // nothing to add.
    [[maybe_unused]] const ssize_t written = write(division_fault.pipe_ends[1], &signal_seen, 1);
    errno = saved_errno;
    for (;;) {
        pause();
    }
}

}  // namespace

void install_division_fault_handler() {
    if (division_fault.installed) {
        return;
    }
    if (pipe2(division_fault.pipe_ends, O_CLOEXEC) != 0) {
        std::perror("division fault pipe");
        return;
    }
    fcntl(division_fault.pipe_ends[1], F_SETFL, O_NONBLOCK);
    // The waiting thread takes no signals: a fault signal sent to the process reaches a
    // thread that can hand it on.
    sigset_t all_signals;
    sigset_t previous;
    sigfillset(&all_signals);
    pthread_sigmask(SIG_SETMASK, &all_signals, &previous);
    const int started =
        pthread_create(&division_fault.waiter, nullptr, wait_for_division_fault, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (started != 0) {
        std::fputs("The division fault thread could not be started.\n", stderr);
        return;
    }
    struct sigaction action {};
    action.sa_handler = division_fault_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, nullptr);
    division_fault.installed = true;
}
