#include "runtime/platform/terminal_tty.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "runtime/platform/sleep.h"

namespace {

termios saved_modes{};
// The leave bytes, kept where a signal handler can reach them without allocating.
// Never destroyed: the cleanup that writes them may run on any thread at any time.
std::string& leave_bytes = *new std::string;
std::string& style_reset_bytes = *new std::string;
std::atomic<bool> cursor_styled{false};
std::atomic<bool> opened{false};
std::atomic<bool> restored{false};
std::atomic<bool> closing{false};
// Set around each write of the main thread; restore_terminal waits for it to clear so that
// the last frame cannot land on the shell's screen after the leave bytes.
std::atomic<bool> writing{false};

bool write_all(const char* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void give_back() {
    if (!opened.load() || restored.exchange(true)) {
        return;
    }
    if (cursor_styled.load()) {
        write_all(style_reset_bytes.data(), style_reset_bytes.size());
    }
    write_all(leave_bytes.data(), leave_bytes.size());
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes);
}

}  // namespace

bool standard_streams_are_terminals() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

bool open_terminal(const std::string& enter, const std::string& leave,
                   const std::string& style_reset) {
    if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) {
        return false;
    }
    termios raw = saved_modes;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) {
        return false;
    }
    leave_bytes = leave;
    style_reset_bytes = style_reset;
    opened.store(true);
    write_all(enter.data(), enter.size());
    return true;
}

void note_cursor_styled() {
    cursor_styled.store(true);
}

void restore_terminal() {
    // A frame being written is let finish; a writer that starts later sees closing.
    closing.store(true);
    while (writing.load()) {
        sleep_ms(1);
    }
    give_back();
}

void restore_terminal_from_signal() {
    closing.store(true);
    give_back();
}

terminal_size read_terminal_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        return {0, 0};
    }
    return {size.ws_col, size.ws_row};
}

bool write_terminal(const std::string& bytes) {
    writing.store(true);
    bool done = false;
    if (!closing.load()) {
        done = write_all(bytes.data(), bytes.size());
    }
    writing.store(false);
    return done;
}
