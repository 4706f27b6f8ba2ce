// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/terminal_tty.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/platform/sleep.h"

namespace {

// Who has the terminal: nobody yet, the program (raw mode, its screen), the shell while the
// program is stopped or runs in the background, or the shell for good.
enum terminal_holder : std::int32_t { held_by_nobody, held_by_program, lent_to_shell, given_back };

// A short control sequence, kept where a signal handler can reach it without allocating,
// and with nothing for the exit handlers to destroy under a handler that runs meanwhile.
struct sequence {
    char bytes[128];
    std::size_t length;
};

bool keep_sequence(const std::string& from, sequence& into) {
    if (from.size() > sizeof into.bytes) {
        return false;
    }
    std::memcpy(into.bytes, from.data(), from.size());
    into.length = from.size();
    return true;
}

// Everything the unit keeps, in one place where the signal handlers reach it: constant
// initialised and trivially destructible, so no exit handler takes it from a handler that
// runs meanwhile.
struct terminal_tty_state {
    termios saved_modes;
    termios raw_modes;
    sequence enter_bytes;
    sequence leave_bytes;
    sequence style_reset_bytes;
    std::atomic<bool> cursor_styled{false};
    std::atomic<std::int32_t> holder{held_by_nobody};
    std::atomic<bool> closing{false};
    // Set around each write of the main thread; restore_terminal waits for it to clear so
    // that the last frame cannot land on the shell's screen after the leave bytes.
    std::atomic<bool> writing{false};
};
terminal_tty_state tty{};

// The handlers are installed without SA_RESTART, so a signal that arrives while the call
// waits for the output to drain makes it fail with EINTR; the modes are then not set.
bool set_modes(const termios& modes) {
    for (;;) {
        if (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Standard output may have been left non-blocking by whoever shares it: a full terminal
// then answers EAGAIN, and the write waits until it takes bytes again, as a blocking one
// would, rather than spinning.
bool write_all(const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd output{STDOUT_FILENO, POLLOUT, 0};
                if (poll(&output, 1, -1) < 0 && errno != EINTR) {
                    return false;
                }
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void write_sequence(const sequence& bytes) {
    write_all(bytes.bytes, bytes.length);
}

void write_leave_bytes() {
    if (tty.cursor_styled.load()) {
        write_sequence(tty.style_reset_bytes);
    }
    write_sequence(tty.leave_bytes);
    set_modes(tty.saved_modes);
}

// Once for good. A terminal lent to the shell has been given back already, and may belong
// to another process group now, where changing it would stop this one (SIGTTOU).
void give_back() {
    if (tty.holder.exchange(given_back) == held_by_program) {
        write_leave_bytes();
    }
}

}  // namespace

bool standard_streams_are_terminals() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

bool open_terminal(const std::string& enter, const std::string& leave,
                   const std::string& style_reset) {
    if (!keep_sequence(enter, tty.enter_bytes) || !keep_sequence(leave, tty.leave_bytes) ||
        !keep_sequence(style_reset, tty.style_reset_bytes) ||
        tcgetattr(STDIN_FILENO, &tty.saved_modes) != 0) {
        return false;
    }
    tty.raw_modes = tty.saved_modes;
    cfmakeraw(&tty.raw_modes);
    tty.raw_modes.c_cc[VMIN] = 1;
    tty.raw_modes.c_cc[VTIME] = 0;
    if (!set_modes(tty.raw_modes)) {
        return false;
    }
    tty.holder.store(held_by_program);
    write_sequence(tty.enter_bytes);
    return true;
}

void note_cursor_styled() {
    tty.cursor_styled.store(true);
}

void restore_terminal() {
    // A frame being written is let finish; a writer that starts later sees closing.
    tty.closing.store(true);
    while (tty.writing.load()) {
        sleep_ms(1);
    }
    give_back();
}

void restore_terminal_from_signal() {
    tty.closing.store(true);
    give_back();
}

terminal_size read_terminal_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return {0, 0};
    }
    return {size.ws_col, size.ws_row};
}

bool terminal_held() {
    return tty.holder.load() == held_by_program;
}

bool terminal_lent() {
    return tty.holder.load() == lent_to_shell;
}

bool in_terminal_foreground() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground != -1 && foreground == getpgrp();
}

void lend_terminal() {
    tty.writing.store(true);
    std::int32_t expected = held_by_program;
    if (!tty.closing.load() && tty.holder.compare_exchange_strong(expected, lent_to_shell)) {
        write_leave_bytes();
    }
    tty.writing.store(false);
}

bool take_terminal_again() {
    if (!in_terminal_foreground()) {
        return false;
    }
    tty.writing.store(true);
    bool taken = false;
    std::int32_t expected = lent_to_shell;
    // Held already: stopped by a signal that could not be caught, in whose time the shell
    // may have set its own modes.
    if (!tty.closing.load() && (tty.holder.compare_exchange_strong(expected, held_by_program) ||
                                expected == held_by_program)) {
        set_modes(tty.raw_modes);
        write_sequence(tty.enter_bytes);
        taken = true;
    }
    tty.writing.store(false);
    return taken;
}

bool write_terminal(const std::string& bytes) {
    tty.writing.store(true);
    bool done = true;
    if (!tty.closing.load() && tty.holder.load() == held_by_program) {
        done = write_all(bytes.data(), bytes.size());
    }
    tty.writing.store(false);
    return done;
}

void reset_terminal_tty_for_tests() {
    tty.saved_modes = termios{};
    tty.raw_modes = termios{};
    tty.enter_bytes = sequence{};
    tty.leave_bytes = sequence{};
    tty.style_reset_bytes = sequence{};
    tty.cursor_styled.store(false);
    tty.holder.store(held_by_nobody);
    tty.closing.store(false);
    tty.writing.store(false);
}
