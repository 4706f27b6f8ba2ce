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
    // What SIGFPE did before the handler was installed: a signal sent by another process
    // (or by kill and raise in this one) is no fault of the program and does that instead.
    struct sigaction before_handler {};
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

extern "C" void division_fault_handler(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    // The kernel gives a fault of an instruction a positive code; kill, raise and sigqueue
    // give zero or less. Such a signal ends the game as every other ending signal does (in
    // a terminal, the terminal given back first), by the action it had before: blocked
    // while this handler runs, it arrives as soon as the handler returns.
    if (info == nullptr || info->si_code <= 0) {
        sigaction(signal_number, &division_fault.before_handler, nullptr);
        raise(signal_number);
        errno = saved_errno;
        return;
    }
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
#if !defined(__EMSCRIPTEN__)
    // Not "program", whose name it would inherit: tools and tests find the program thread
    // by that name (at most 15 characters). Named here, so that the name is there once the
    // handler is.
    pthread_setname_np(division_fault.waiter, "division fault");
#endif
    struct sigaction action {};
    action.sa_sigaction = division_fault_handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGFPE, &action, &division_fault.before_handler);
    division_fault.installed = true;
}
