// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/x_errors.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes the line with one system call: no lock of the standard streams, which another
// thread may hold, and nothing allocated.
void write_line(char* line, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (line[i] == '\n' || line[i] == '\r') {
            line[i] = ' ';
        }
    }
    line[length] = '\n';
    std::size_t written = 0;
    while (written <= length) {
        const ssize_t result = write(STDERR_FILENO, line + written, length + 1 - written);
        if (result <= 0) {
            return;
        }
        written += static_cast<std::size_t>(result);
    }
}

// Another thread may be inside Xlib with the same connection, so nothing here talks to the
// server or waits for another thread.
int connection_lost(Display*) {
    char line[] = "The connection to the X server was lost.";
    write_line(line, std::strlen(line));
    std::_Exit(1);
}

void toolkit_failed(const char* format, va_list arguments) {
    char line[512];
    constexpr char lead[] = "The window could not be shown: ";
    std::memcpy(line, lead, sizeof(lead) - 1);
    int length =
        std::vsnprintf(line + sizeof(lead) - 1, sizeof(line) - sizeof(lead), format, arguments);
    std::size_t total = sizeof(lead) - 1;
    if (length > 0) {
        total += std::min<std::size_t>(static_cast<std::size_t>(length),
                                       sizeof(line) - sizeof(lead) - 1);
    }
    write_line(line, total);
    // The toolkit goes on after its error function returns; this one never does.
    std::_Exit(1);
}

}  // namespace

void install_x_error_handlers() {
    XSetIOErrorHandler(connection_lost);
    glutInitErrorFunc(toolkit_failed);
}
