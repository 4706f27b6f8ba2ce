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

#include "runtime/platform/partial_present_x11.h"
#include "runtime/platform/window_hook_x11.h"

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

// The lead, then the formatted text, cut to the line's room.
void write_formatted_line(const char* lead, const char* format, va_list arguments) {
    char line[512];
    const std::size_t lead_length = std::min(std::strlen(lead), sizeof(line) - 2);
    std::memcpy(line, lead, lead_length);
    const std::size_t room = sizeof(line) - 1 - lead_length;
    const int length = std::vsnprintf(line + lead_length, room, format, arguments);
    std::size_t total = lead_length;
    if (length > 0) {
        total += std::min<std::size_t>(static_cast<std::size_t>(length), room - 1);
    }
    write_line(line, total);
}

void write_line_of(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    write_formatted_line("", format, arguments);
    va_end(arguments);
}

void toolkit_failed(const char* format, va_list arguments) {
    write_formatted_line("The window could not be shown: ", format, arguments);
    // The toolkit goes on after its error function returns; this one never does.
    std::_Exit(1);
}

// The toolkit carries on after a warning; so does the program, with the warning told on one
// line of its own.
void toolkit_warned(const char* format, va_list arguments) {
    write_formatted_line("The window toolkit warns: ", format, arguments);
}

// Called on whichever thread read the error off its connection, inside Xlib: nothing here
// talks to the server. Two errors are expected and harmless: a rectangle copy that the
// window, resized meanwhile, no longer holds (the next pass presents whole), and any error
// about the program's window once it is gone (destroyed by the toolkit on a close, or by
// another client, which ends the game as a close does). Any other error is a fault of the
// program: one line saying which, then status 1, as for a lost connection.
int protocol_error(Display* display, XErrorEvent* error) {
    if (claim_failed_rectangle_copy(display, error->serial)) {
        return 0;
    }
    if (claim_error_about_gone_window(error->error_code, error->resourceid)) {
        return 0;
    }
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    write_line_of(
        "The X server refused a request of the window: %s (error %u, request %u.%u, "
        "resource 0x%lx).",
        text, static_cast<unsigned int>(error->error_code),
        static_cast<unsigned int>(error->request_code),
        static_cast<unsigned int>(error->minor_code), error->resourceid);
    std::_Exit(1);
}

}  // namespace

void install_x_error_handlers() {
    XSetIOErrorHandler(connection_lost);
    XSetErrorHandler(protocol_error);
    glutInitErrorFunc(toolkit_failed);
    glutInitWarningFunc(toolkit_warned);
}
