// SPDX-License-Identifier: GPL-2.0-or-later
// The plain presenter: the game as lines of text on standard output and lines of commands
// on standard input, for a screen reader or a braille display in any terminal, and for
// scripts. Nothing of the terminal is changed (no raw mode, no cursor movement, no colour),
// so TERM may be anything or unset and either stream may be a pipe or a file.
//
// What is written is the screen reading stream (screen_reading.h): each settled screen's
// new rows, an empty line before every screen but the first. The listener runs on the
// producer's thread and only queues the text and wakes this loop; the main thread writes.
//
// A line read is given to the game as its keys followed by Enter, but only once the game
// waits for keys: the screen the previous line led to has settled and the program has read
// the keyboard since. So a line typed (or piped) while the game is still drawing is neither
// thrown away by the discard of typed-ahead keys that opens each prompt nor given to the
// wrong screen. A line that is only "?" asks for the time left and never reaches the game.
// The end of the input ends the game as the window's close button does, once every line
// before it has been given and its screen said.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/presenter.h"
#include "runtime/display/screen_reading.h"
#include "runtime/display/terminal_loop.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/keyboard/terminal_keys.h"

namespace {

constexpr std::int32_t close_button_bit = 1;
constexpr std::size_t read_size = 4096;
// While a line waits for the game to be ready for it, the loop looks again this often:
// the program reading the keyboard wakes nobody.
constexpr int line_wait_ms = 20;
constexpr std::string_view time_request_line = "?";
constexpr std::uint8_t control_c = 0x03;
// How long the end of the process waits for this loop to write what is queued: long
// enough for any reader that still reads, short enough that one that stopped reading never
// holds the exit.
constexpr std::chrono::milliseconds exit_flush_bound{1000};

// Never destroyed: the producer's thread may still hand over text while another thread
// ends the process.
struct plain_loop_state {
    // The producer's thread and the signal handlers wake the loop through this pipe.
    int wake_pipe[2] = {-1, -1};
    std::atomic<bool> interrupted{false};
    // Text the listener queued for the loop to write, and whether a screen was queued yet.
    std::mutex queue_lock;
    std::string queued;
    bool screen_written = false;
    // Texts queued, and written by the loop (or dropped once the reader went), so far.
    std::uint64_t texts_queued = 0;
    std::uint64_t texts_written = 0;
    std::condition_variable written;
    std::thread::id loop_thread;
    // Times said: a line after a "?" waits for its answer, or the game would move on to
    // another screen before the time of this one is said.
    std::atomic<std::uint32_t> times_said{0};
    // The rest is the main thread's.
    std::string partial_line;
    std::deque<std::string> lines;
    bool input_open = true;
    bool output_open = true;
    bool end_asked = false;
    // A line was given and the screen it leads to has not settled yet; the settle count
    // when it was given.
    bool line_pending = true;
    std::uint32_t settled_at_give = 0;
    std::uint32_t polls_at_settle = 0;
    bool time_pending = false;
    std::uint32_t times_at_request = 0;
    std::string out;
    std::vector<terminal_key> keys;
};
plain_loop_state& plain = *new plain_loop_state{};

void wake_loop() {
    const int saved_errno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = write(plain.wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

void drain_wake_pipe() {
    char bytes[64];
    while (read(plain.wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

void on_interrupt(int) {
    plain.interrupted.store(true);
    wake_loop();
}

// SIGTERM, SIGHUP and SIGQUIT: the program ends as when the window's close button is
// pressed.
void on_close(int) {
    exit_request_bits.fetch_or(close_button_bit);
}

void install_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_interrupt;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = on_close;
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
        sigaction(signal_number, &action, nullptr);
    }
    // A reader that has gone is seen as a failed write, like a terminal that hung up.
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
}

void on_reading(reading_kind kind, std::string_view text) {
    if (kind == reading_kind::command) {
        return;  // the player's own input shows it already
    }
    {
        const std::lock_guard<std::mutex> hold(plain.queue_lock);
        if (kind == reading_kind::screen) {
            if (plain.screen_written) {
                plain.queued += '\n';
            }
            plain.screen_written = true;
        }
        plain.queued.append(text);
        plain.queued += '\n';
        ++plain.texts_queued;
    }
    if (kind == reading_kind::time) {
        plain.times_said.fetch_add(1);
    }
    wake_loop();
}

void end_game() {
    if (!plain.end_asked) {
        plain.end_asked = true;
        exit_request_bits.fetch_or(close_button_bit);
    }
}

// Writes what the listener queued, one screen at a time in one go. A reader that has gone
// ends the game as a hang-up does.
void write_queued() {
    std::uint64_t taken = 0;
    {
        const std::lock_guard<std::mutex> hold(plain.queue_lock);
        plain.out.swap(plain.queued);
        plain.queued.clear();
        taken = plain.texts_queued;
    }
    std::size_t done = 0;
    while (plain.output_open && done < plain.out.size()) {
        const ssize_t written =
            write(STDOUT_FILENO, plain.out.data() + done, plain.out.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            plain.output_open = false;
            end_game();
        }
    }
    plain.out.clear();
    {
        const std::lock_guard<std::mutex> hold(plain.queue_lock);
        plain.texts_written = taken;
    }
    plain.written.notify_all();
}

// The end of the process, on whichever thread ends it (the frame thread's shutdown, after
// the stream has said its last): this loop alone writes standard output, so it is woken to
// write what is queued and waited for, within the bound; a text written here beside it
// could come out of order or twice. The loop's own thread writes it at once.
void flush_at_exit() {
    if (std::this_thread::get_id() == plain.loop_thread) {
        write_queued();
        return;
    }
    std::unique_lock<std::mutex> hold(plain.queue_lock);
    const std::uint64_t target = plain.texts_queued;
    wake_loop();
    plain.written.wait_for(hold, exit_flush_bound,
                           [target] { return plain.texts_written >= target; });
}

void give_keys(const std::string& bytes) {
    key_decoder decoder;
    plain.keys.clear();
    decode_terminal_bytes(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          bytes.size(), plain.keys);
    finish_terminal_keys(decoder, plain.keys);
    for (const terminal_key& key : plain.keys) {
        if (key.code != terminal_redraw_key) {
            deliver_terminal_key(key);
        }
    }
}

// Whether the game waits for keys: the screen the last line led to has settled, and the
// program has read the keyboard since.
bool game_ready_for_line() {
    if (plain.line_pending) {
        const std::uint32_t settled = screens_settled();
        if (settled == plain.settled_at_give) {
            return false;
        }
        plain.line_pending = false;
        plain.polls_at_settle = keyboard_polls();
        // A program asleep in a key wait reads the keyboard again at once.
        wake_sleepers();
        return false;
    }
    return keyboard_polls() != plain.polls_at_settle;
}

void give_lines() {
    if (plain.time_pending) {
        if (plain.times_said.load() == plain.times_at_request) {
            return;
        }
        plain.time_pending = false;
    }
    while (!plain.lines.empty()) {
        if (plain.lines.front() == time_request_line) {
            // Said in order: once the screen before it has been.
            if (plain.line_pending) {
                game_ready_for_line();
                if (plain.line_pending) {
                    return;
                }
            }
            plain.lines.pop_front();
            plain.times_at_request = plain.times_said.load();
            plain.time_pending = true;
            request_time_reading();
            return;
        }
        if (!game_ready_for_line()) {
            return;
        }
        plain.settled_at_give = screens_settled();
        plain.line_pending = true;
        give_keys(plain.lines.front() + '\r');
        plain.lines.pop_front();
    }
}

void take_input(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            std::string line;
            line.swap(plain.partial_line);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            plain.lines.push_back(std::move(line));
        } else {
            plain.partial_line += c;
        }
    }
}

void read_input() {
    char bytes[read_size];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count > 0) {
        take_input(bytes, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        plain.input_open = false;
        if (!plain.partial_line.empty()) {
            take_input("\n", 1);
        }
    }
}

void plain_pass() {
    if (plain.interrupted.exchange(false)) {
        // Ctrl+C as the terminal mode reads it: Break.
        give_keys(std::string(1, static_cast<char>(control_c)));
    }
    write_queued();
    give_lines();
    if (!plain.input_open && plain.lines.empty() && game_ready_for_line()) {
        end_game();
    }
    // Asleep until input, a screen or a signal comes, unless a line or the end of the input
    // waits for the game.
    const bool waiting = !plain.lines.empty() || !plain.input_open || plain.time_pending;
    pollfd watched[2] = {{plain.wake_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int ready = poll(watched, plain.input_open ? 2 : 1, waiting ? line_wait_ms : -1);
    if (ready <= 0) {
        return;
    }
    if ((watched[0].revents & POLLIN) != 0) {
        drain_wake_pipe();
    }
    if (plain.input_open && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        read_input();
    }
}

bool prepare_plain() {
    if (pipe2(plain.wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::fprintf(stderr, "--plain: no pipe for the screen notices.\n");
        return false;
    }
    plain.loop_thread = std::this_thread::get_id();
    install_signals();
    add_reading_listener(on_reading);
    add_exit_flush(flush_at_exit);
    return true;
}

void run_plain(int*, char**) {
    for (;;) {
        plain_pass();
    }
}

}  // namespace

const presenter plain_presenter = {true, prepare_plain, run_plain};
