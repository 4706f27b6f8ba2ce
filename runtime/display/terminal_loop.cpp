// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal presenter. Frames come from the same three slots the window takes them from,
// but carry the page's cells: the newest one is compared with what the terminal shows and
// the differences go out in one write. Keys come from standard input in raw mode.
//
// The terminal belongs to the player's shell before and after the run, so everything the
// program changes (modes, alternate screen, colours, cursor) is undone on every way out:
// end_process runs the restore, signals that end the program like the close button let
// the normal shutdown do it, and every other signal that would end the process restores
// first and then ends it as it would have. A stop (Ctrl+Z in a shell's job, kill -TSTP)
// lends the terminal to the shell, and the continue takes it again once the game is in the
// foreground. A terminal that cannot be written to any more is a player who has gone.
#include "runtime/display/terminal_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/common/alert.h"
#include "runtime/core/errors.h"
#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/presenter.h"
#include "runtime/display/terminal_presenter.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/platform/message_box_terminal.h"
#include "runtime/platform/sleep.h"
#include "runtime/platform/terminal_capabilities.h"
#include "runtime/platform/terminal_tty.h"

namespace {

constexpr std::int32_t close_button_bit = 1;
constexpr std::int64_t dialog_poll_ms = 10;
constexpr std::size_t read_size = 256;
// How long the loop sleeps when no key, frame, resize or box comes to wake it: only a box
// asked for on another thread waits this long to be drawn.
constexpr std::int32_t idle_wait_ms = 100;

// Everything the loop keeps. The signal handlers and the threads that ask for boxes reach
// it as well as the main thread; never destroyed, as the loop may still run while another
// thread ends the process.
struct terminal_loop_state {
    // New frames and the stop and continue signals wake the loop through this pipe: written
    // by the producer's thread and the handlers, drained by the loop. -1 until the terminal
    // is prepared.
    int wake_pipe[2] = {-1, -1};
    std::atomic<std::int32_t> resized{1};
    std::atomic<std::int32_t> stop_asked{0};
    std::atomic<std::int32_t> continued{0};
    // The box a thread asked for: 0 none, 1 asked, 2 answered. The text, caption and type
    // are written before the state becomes 1 and read by the loop only while it is 1.
    std::atomic<std::int32_t> dialog_state{0};
    std::atomic<std::int32_t> dialog_answer{0};
    std::atomic<bool> dialog_busy{false};
    const char* dialog_text = nullptr;
    const char* dialog_caption = nullptr;
    std::uint32_t dialog_type = 0;
    std::thread::id loop_thread;
    // The rest is the main thread's.
    key_decoder decoder;
    std::chrono::steady_clock::time_point escape_deadline;
    bool input_open = true;
    terminal_screen screen;
    terminal_size size{0, 0};
    bool request_shown = false;
    std::int32_t shown_slot = -1;
    bool owed = false;  // the terminal must be written although no new frame came
    std::int32_t dialog_seen = 0;
    std::vector<std::uint8_t> composed;
    std::vector<terminal_key> keys;
    std::string out;
};
terminal_loop_state& loop = *new terminal_loop_state{};

// Async-signal-safe, so the handlers wake the loop the same way.
void wake_loop() {
    const int saved_errno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = write(loop.wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

void drain_wake_pipe() {
    char bytes[64];
    while (read(loop.wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

void on_resize(int) {
    loop.resized.store(1);
}

// SIGTERM and SIGHUP: the program ends as when the window's close button is pressed.
void on_close(int) {
    exit_request_bits.fetch_or(close_button_bit);
}

// Crashes, and the signals nobody sends a game but whose default still ends it (SIGUSR1,
// SIGALRM, the real-time signals and the rest).
void on_ending_signal(int signal_number) {
    restore_terminal_from_signal();
    // The handler was reset on entry: the signal now ends the process as it would have, so
    // the shell sees the status that signal gives.
    std::raise(signal_number);
}

// The stop itself waits for the loop, which gives the terminal back first.
void on_stop(int) {
    loop.stop_asked.store(1);
    wake_loop();
}

void on_continue(int) {
    loop.continued.store(1);
    wake_loop();
}

void install_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = on_stop;
    sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, nullptr);
    action.sa_handler = on_close;
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        sigaction(signal_number, &action, nullptr);
    }
    // A failed write says the terminal is gone; the signal would end the game without
    // giving it back.
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
    action.sa_handler = on_ending_signal;
    // The system header's flag values are unsigned and SA_RESETHAND is the sign bit of
    // the int field: the bits are what count.
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    for (int signal_number :
         {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGUSR1, SIGUSR2, SIGALRM,
          SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT}) {
        sigaction(signal_number, &action, nullptr);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        sigaction(signal_number, &action, nullptr);
    }
}

// The terminal goes back to the shell, then the process stops as the signal would have
// stopped it. The shell's bg and fg continue it; only in the foreground may it take the
// terminal again, and there the whole page is drawn anew, since the shell and whatever ran
// in between have written over the screen.
void stop_for_the_shell() {
    lend_terminal();
    struct sigaction stop_default {};
    struct sigaction ours {};
    sigemptyset(&stop_default.sa_mask);
    stop_default.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stop_default, &ours);
    std::raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    // A process group that no shell watches is not stopped; it takes the terminal again.
    loop.continued.store(1);
}

void follow_job_control() {
    if (loop.stop_asked.exchange(0) != 0) {
        stop_for_the_shell();
    }
    // After bg and then fg the shell sends no continue, as the game was running: a terminal
    // lent to the shell is taken again as soon as the game is in the foreground.
    const bool woken = loop.continued.exchange(0) != 0;
    if ((woken || terminal_lent()) && take_terminal_again()) {
        loop.decoder = key_decoder{};
        loop.resized.store(1);
        loop.owed = true;
    }
}

void end_on_lost_terminal() {
    loop.input_open = false;
    exit_request_bits.fetch_or(close_button_bit);
}

void present() {
    bool new_frame = false;
    loop.shown_slot = take_newest_frame(&new_frame);
    if (new_frame) {
        loop.owed = true;
    }
    const std::int32_t dialog = loop.dialog_state.load();
    if (dialog != loop.dialog_seen) {
        loop.dialog_seen = dialog;
        loop.owed = true;
    }
    if (loop.resized.exchange(0) != 0) {
        loop.size = read_terminal_size();
        invalidate_screen(loop.screen);
        loop.request_shown = false;
        loop.owed = true;
    }
    // A held program shows the frame it was held at, as the window does. A terminal lent to
    // the shell is drawn again when it comes back.
    if (!terminal_held() || !loop.owed || loop.shown_slot < 0 ||
        ((suspended.load() & 1) != 0 && dialog != 1)) {
        return;
    }
    const frame_cells& cells = frame_slots[loop.shown_slot].cells;
    loop.out.clear();
    const bool size_known = loop.size.columns > 0 && loop.size.rows > 0;
    if (size_known && (loop.size.columns < cells.columns || loop.size.rows < cells.rows)) {
        if (!loop.request_shown) {
            write_enlarge_request(loop.screen, loop.size.columns, loop.size.rows, cells.columns,
                                  cells.rows, loop.out);
            loop.request_shown = true;
        }
    } else {
        loop.request_shown = false;
        loop.composed = cells.data;
        terminal_page page{loop.composed.data(), cells.columns,     cells.rows,
                           cells.cursor_column,  cells.cursor_row,  cells.cursor_visible != 0,
                           cells.cursor_start,   cells.cursor_stop, cells.blink_phase};
        if (dialog == 1) {
            draw_message_box(loop.composed, cells.columns, cells.rows, loop.dialog_text,
                             loop.dialog_caption, loop.dialog_type);
            page.cursor_visible = false;
        }
        write_page(loop.screen, page, loop.out);
        if (loop.screen.cursor_styled) {
            note_cursor_styled();
        }
    }
    loop.owed = false;
    if (!loop.out.empty() && !write_terminal(loop.out)) {
        end_on_lost_terminal();
    }
}

void take_key(const terminal_key& key) {
    if (key.code == terminal_redraw_key) {
        invalidate_screen(loop.screen);
        loop.request_shown = false;
        loop.owed = true;
        return;
    }
    if (loop.dialog_state.load() == 1 && key.code != break_key) {
        const std::int32_t answer = message_box_answer(key, loop.dialog_type);
        if (answer != answer_failed) {
            loop.dialog_answer.store(answer);
            loop.dialog_state.store(2);
        }
        return;
    }
    deliver_terminal_key(key);
}

void read_keys(std::int32_t timeout_ms) {
    const auto now = std::chrono::steady_clock::now();
    if (keys_pending(loop.decoder)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(loop.escape_deadline - now)
                .count();
        timeout_ms = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 0, timeout_ms));
    }
    pollfd watched[2] = {{loop.wake_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    // A closed input is no longer watched; the frames still are. Neither is a terminal lent
    // to the shell: reading it from the background would stop the game (SIGTTIN).
    const bool reading = loop.input_open && terminal_held();
    const int ready = poll(watched, reading ? 2 : 1, timeout_ms);
    loop.keys.clear();
    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
        drain_wake_pipe();
    }
    if (!reading) {
        return;
    }
    if (ready > 0 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        std::uint8_t bytes[read_size];
        const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count > 0) {
            const bool was_pending = keys_pending(loop.decoder);
            decode_terminal_bytes(loop.decoder, bytes, static_cast<std::size_t>(count), loop.keys);
            if (!was_pending && keys_pending(loop.decoder)) {
                loop.escape_deadline =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(escape_wait_ms);
            }
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The terminal hung up: the player is gone, as if the window were closed.
            end_on_lost_terminal();
        }
    } else if (ready < 0 && errno != EINTR) {
        end_on_lost_terminal();
    }
    if (keys_pending(loop.decoder) && std::chrono::steady_clock::now() >= loop.escape_deadline) {
        finish_terminal_keys(loop.decoder, loop.keys);
    }
    for (const terminal_key& key : loop.keys) {
        take_key(key);
    }
}

// Keys, new frames and stops (through the wake pipe) and resizes (the signal ends the poll)
// wake the loop at once, so it needs no refresh tick of its own.
void terminal_pass() {
    follow_job_control();
    read_keys(idle_wait_ms);
    present();
}

// The runtime's boxes on the terminal. A box asked for on another thread is drawn and
// answered by the loop while the asking thread waits; on the loop's own thread the loop
// runs here until the answer. Once shutdown has begun nobody answers: answer_failed.
std::int32_t terminal_message_box(const char* text, const char* caption, std::uint32_t type) {
    const bool on_loop = std::this_thread::get_id() == loop.loop_thread;
    bool expected = false;
    while (!loop.dialog_busy.compare_exchange_strong(expected, true)) {
        if (on_loop || stop_requested.load() != 0) {
            return answer_failed;
        }
        expected = false;
        sleep_ms(dialog_poll_ms);
    }
    loop.dialog_text = text;
    loop.dialog_caption = caption;
    loop.dialog_type = type;
    loop.dialog_answer.store(answer_failed);
    loop.dialog_state.store(1);
    while (loop.dialog_state.load() != 2 && stop_requested.load() == 0) {
        if (on_loop) {
            terminal_pass();
        } else {
            sleep_ms(dialog_poll_ms);
        }
    }
    const std::int32_t answer =
        loop.dialog_state.load() == 2 ? loop.dialog_answer.load() : answer_failed;
    loop.dialog_state.store(0);
    loop.dialog_busy.store(false);
    return answer;
}

// One line on standard error, named for the program as its other complaints are.
void refuse(const char* reason) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, reason);
}

// Refuses, before anything is written, a terminal that cannot move the cursor; else picks
// the colour mode for the whole run.
bool check_terminal_capabilities() {
    const char* term = std::getenv("TERM");
    const terminal_capabilities capabilities = read_terminal_capabilities(term);
    const std::string refusal = terminal_unusable_reason(term, capabilities);
    if (!refusal.empty()) {
        refuse(refusal.c_str());
        return false;
    }
    loop.screen.colour_mode = choose_colour_mode(
        {term, std::getenv("COLORTERM"), std::getenv("NO_COLOR"), capabilities.colours});
    return true;
}

bool prepare_terminal() {
    if (!standard_streams_are_terminals()) {
        refuse(
            "--terminal needs a terminal: standard input and standard output must both be "
            "connected to one.");
        return false;
    }
    if (!check_terminal_capabilities()) {
        return false;
    }
    loop.loop_thread = std::this_thread::get_id();
    // Nothing of X is opened in this mode: no lock-key reader is installed, so the lock
    // keys read off, and the boxes are drawn in the terminal.
    set_dialog_host(terminal_message_box);
    if (!open_terminal(terminal_enter_sequence, terminal_leave_sequence,
                       terminal_cursor_style_reset)) {
        refuse("--terminal: the terminal's modes cannot be set.");
        return false;
    }
    set_exit_cleanup(restore_terminal);
    if (pipe2(loop.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        restore_terminal();
        refuse("--terminal: no pipe for the frame notices.");
        return false;
    }
    install_signals();
    set_frame_ready_notice(wake_loop);
    return true;
}

void run_terminal(int*, char**) {
    for (;;) {
        terminal_pass();
    }
}

}  // namespace

const presenter terminal_presenter = {true, prepare_terminal, run_terminal};

void deliver_terminal_key(const terminal_key& key) {
    struct held_modifier {
        std::int32_t bit;
        std::int32_t code;
    };
    // A terminal does not say which of the two keys was held; the left one stands for both.
    constexpr held_modifier modifiers[] = {{modifier_shift, left_shift_key},
                                           {modifier_ctrl, left_ctrl_key},
                                           {modifier_alt, left_alt_key}};
    for (const held_modifier& modifier : modifiers) {
        if ((key.modifiers & modifier.bit) != 0) {
            key_down(modifier.code);
        }
    }
    key_down(key.code);
    key_up(key.code);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) {
        if ((key.modifiers & it->bit) != 0) {
            key_up(it->code);
        }
    }
}

void reset_terminal_loop_for_tests() {
    for (int& end : loop.wake_pipe) {
        if (end != -1) {
            close(end);
            end = -1;
        }
    }
    loop.resized.store(1);
    loop.stop_asked.store(0);
    loop.continued.store(0);
    loop.dialog_state.store(0);
    loop.dialog_answer.store(0);
    loop.dialog_busy.store(false);
    loop.dialog_text = nullptr;
    loop.dialog_caption = nullptr;
    loop.dialog_type = 0;
    loop.loop_thread = std::thread::id{};
    loop.decoder = key_decoder{};
    loop.escape_deadline = {};
    loop.input_open = true;
    loop.screen = terminal_screen{};
    loop.size = terminal_size{0, 0};
    loop.request_shown = false;
    loop.shown_slot = -1;
    loop.owed = false;
    loop.dialog_seen = 0;
    loop.composed.clear();
    loop.keys.clear();
    loop.out.clear();
}
