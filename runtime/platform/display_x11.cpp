// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/display_x11.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace {

// How long a start waits for a server whose socket is there but which does not take the
// connection: a server resetting after its last client left takes a few hundred
// milliseconds, more on a loaded machine.
constexpr auto server_wait = std::chrono::seconds(5);
constexpr auto retry_step = std::chrono::milliseconds(50);

struct x_display_state {
    // The -display value; null: DISPLAY.
    const char* option_name = nullptr;
    // The connection held from the start until the toolkit's connection exists.
    Display* held = nullptr;
    // Why the last hold failed, for the message; "" when it did not.
    const char* failure = "";
};
x_display_state x_display;

// The socket file of a display on this machine (":N", ":N.S", "unix:N"), or "" for one
// reached over the network or named in a way this does not read.
std::string local_socket_path(std::string_view name) {
    if (name.substr(0, 5) == "unix:") {
        name.remove_prefix(4);
    }
    if (name.empty() || name[0] != ':') {
        return {};
    }
    name.remove_prefix(1);
    const std::size_t digits = name.find_first_not_of("0123456789");
    const std::string_view number = name.substr(0, digits);
    if (number.empty() || (digits != std::string_view::npos && name[digits] != '.')) {
        return {};
    }
    return "/tmp/.X11-unix/X" + std::string(number);
}

bool socket_exists(const std::string& path) {
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Why XOpenDisplay failed. Xlib itself says nothing, and what it leaves in errno is
// whatever its last system call failed with: ECONNRESET when a server resetting after its
// last client left dropped the connection, but often a leftover of an earlier step when
// the server closed it before Xlib read anything. A local server is asked once more,
// without a word of the protocol, whether it takes connections at all.
const char* failure_reason(int error, const std::string& socket_path, bool local) {
    if (!local) {
        if (error == ECONNREFUSED) {
            return "the server refused the connection";
        }
        return error == ETIMEDOUT ? "the server did not answer in time"
                                  : "the server could not be reached";
    }
    if (!socket_exists(socket_path)) {
        return "no X server is running there";
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool taken =
        probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int connect_error = errno;
    if (probe >= 0) {
        close(probe);
    }
    if (!taken && connect_error == ECONNREFUSED) {
        return "the server refused the connection";
    }
    return "the server closed the connection without answering it, as a server does while "
           "it resets after its last client left";
}

// Opens the first connection, again and again while the server's socket is there, until
// give_up; notes why it failed.
bool try_to_hold(const std::string& socket_path, bool local,
                 std::chrono::steady_clock::time_point give_up) {
    for (;;) {
        errno = 0;
        x_display.held = open_x_display();
        if (x_display.held != nullptr) {
            x_display.failure = "";
            return true;
        }
        const int error = errno;
        // A server that is there but momentarily does not answer (resetting, or too busy
        // to take the connection) is waited for; one that is not there is not.
        if (!socket_exists(socket_path) || std::chrono::steady_clock::now() >= give_up) {
            x_display.failure = failure_reason(error, socket_path, local);
            return false;
        }
        std::this_thread::sleep_for(retry_step);
    }
}

}  // namespace

const char* display_argument(int argc, const char* const* argv) {
    const char* name = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        // The toolkit takes the argument after either option as its value, whatever it is.
        if (argument == "-display") {
            name = argv[i + 1];
            ++i;
        } else if (argument == "-geometry") {
            ++i;
        }
    }
    return name;
}

void name_x_display(const char* name) {
    x_display.option_name = name;
}

bool x_display_named_by_option() {
    return x_display.option_name != nullptr;
}

const char* x_display_name() {
    return XDisplayName(x_display.option_name);
}

Display* open_x_display() {
    return XOpenDisplay(x_display.option_name);
}

bool hold_x_display() {
    if (x_display.held != nullptr) {
        return true;
    }
    const std::string socket_path = local_socket_path(x_display_name());
    const bool local = !socket_path.empty();
    const auto give_up = std::chrono::steady_clock::now() + server_wait;
    // A server that closes the connection before Xlib has written its set-up request makes
    // that write raise SIGPIPE, whose default ends the process without a word. No other
    // thread runs yet: the signal is ignored while the connection is tried.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &before);
    const bool held = try_to_hold(socket_path, local, give_up);
    sigaction(SIGPIPE, &before, nullptr);
    return held;
}

const char* x_display_failure() {
    return x_display.failure;
}

void release_x_display() {
    if (x_display.held != nullptr) {
        XCloseDisplay(x_display.held);
        x_display.held = nullptr;
    }
}

void reset_x_display_for_tests() {
    release_x_display();
    x_display = x_display_state{};
}
