// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/division_fault.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/common/alert.h"
#include "tests/support/runtime_fixture.h"

namespace {

// The thread on which the fault arises; the box must not be shown on it, for there it
// would run inside the signal handler.
pthread_t faulting_thread{};

std::int32_t box_telling_its_thread(const char* text, const char* caption, std::uint32_t type) {
    const bool inside_handler = pthread_equal(pthread_self(), faulting_thread) != 0;
    std::fprintf(stderr, "[%s|%s|%u|%s]", caption, text, type,
                 inside_handler ? "on the faulting thread" : "elsewhere");
    return answer_ok;
}

// An integer division by zero traps on this processor; elsewhere it yields a value and the
// signal is raised by hand. The undefined-behaviour sanitizer would stop the process before
// the trap: the division is meant.
__attribute__((no_sanitize("integer-divide-by-zero"))) void divide_by_zero() {
#if defined(__x86_64__) || defined(__i386__)
    // Both operands unknown to the compiler, which would otherwise turn 1 / x into a
    // comparison.
    volatile int dividend = 1;
    volatile int divisor = 0;
    volatile int quotient = dividend / divisor;
    static_cast<void>(quotient);
#else
    // The signal as the kernel gives it for a fault: a positive code, which a process may
    // give a signal to itself.
    siginfo_t info{};
    info.si_signo = SIGFPE;
    info.si_code = FPE_INTDIV;
    syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), SIGFPE, &info);
#endif
}

void fault_on_a_thread_of_its_own(void (*fault)()) {
    std::thread([fault] {
        faulting_thread = pthread_self();
        fault();
    }).join();
}

}  // namespace

TEST(division_fault, the_critical_box_is_shown_outside_the_handler_and_the_process_ends) {
    struct fault_case {
        const char* name;
        void (*fault)();
        bool own_thread;
    };
    const fault_case cases[] = {
        {"division on the main thread", divide_by_zero, false},
        {"division on another thread", divide_by_zero, true},
    };
    const std::string box = "^\\[Critical Error\\|Division by zero\\|" +
                            std::to_string(box_ok | box_system_modal) + "\\|elsewhere\\]$";
    for (const fault_case& c : cases) {
        EXPECT_EXIT(
            {
                set_message_box_handler(box_telling_its_thread);
                install_division_fault_handler();
                install_division_fault_handler();  // a second call changes nothing
                if (c.own_thread) {
                    fault_on_a_thread_of_its_own(c.fault);
                } else {
                    faulting_thread = pthread_self();
                    c.fault();
                }
            },
            testing::ExitedWithCode(0), box)
            << c.name;
    }
}

// The signal alone, sent by kill or raise, is no division by zero: it ends the process as it
// would have without the handler, or reaches the handler that was there before (the
// terminal's, which gives the terminal back first).
TEST(division_fault, a_signal_sent_by_a_process_does_what_it_did_before) {
    EXPECT_EXIT(
        {
            set_message_box_handler(box_telling_its_thread);
            // What it did before: the default end (a sanitizer may have put a handler of its
            // own there, which would report the signal instead).
            std::signal(SIGFPE, SIG_DFL);
            install_division_fault_handler();
            kill(getpid(), SIGFPE);
            // The process-wide signal may reach another thread: wait for it there.
            for (;;) {
                pause();
            }
        },
        testing::KilledBySignal(SIGFPE), "^$");
    EXPECT_EXIT(
        {
            set_message_box_handler(box_telling_its_thread);
            struct sigaction before {};
            before.sa_handler = [](int) {
                constexpr char line[] = "[the handler before]";
                [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
                _exit(3);
            };
            sigemptyset(&before.sa_mask);
            sigaction(SIGFPE, &before, nullptr);
            install_division_fault_handler();
            std::raise(SIGFPE);
            for (;;) {
                pause();
            }
        },
        testing::ExitedWithCode(3), "^\\[the handler before\\]$");
}

// Tools and tests find the program thread by its name: the waiting thread, started from
// it, must not inherit that name.
TEST(division_fault, the_waiting_thread_has_a_name_of_its_own) {
    EXPECT_EXIT(
        {
            pthread_setname_np(pthread_self(), "program");
            install_division_fault_handler();
            // The only thread the handler starts is the one named so; a sanitizer may run
            // threads of its own, which take the name of the thread they were started from.
            int waiters = 0;
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
                std::ifstream comm(task.path() / "comm");
                std::string name;
                std::getline(comm, name);
                waiters += name == "division fault" ? 1 : 0;
            }
            char own[16] = "";
            pthread_getname_np(pthread_self(), own, sizeof own);
            std::fprintf(stderr, "%s, division fault %d", own, waiters);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^program, division fault 1$");
}
