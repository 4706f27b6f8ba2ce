// SPDX-License-Identifier: GPL-2.0-or-later
// A whole swap under a software renderer copies the whole window to the X server for every
// frame, though a ticking clock changed ten cells of it. Mesa offers the copy of a
// rectangle (it does under Xvfb) and, on some drivers, the age of the back buffer, which
// lets a frame be drawn over an older one in the rows that differ. Each is asked of the
// context's own display and screen, as another screen or server may answer otherwise.
#include "runtime/platform/partial_present_x11.h"

#include <GL/glx.h>
#include <GL/glxext.h>

#include <atomic>
#include <cstring>

namespace {

struct partial_present_state {
    bool probed;
    bool copy_offered;
    bool age_offered;
    PFNGLXCOPYSUBBUFFERMESAPROC copy_sub_buffer;
    // The requests of the last copy on its connection: serials first to end - 1. Written
    // by the main thread, read by the error handler on whichever thread reads an error.
    std::atomic<Display*> copy_display;
    std::atomic<unsigned long> copy_first;
    std::atomic<unsigned long> copy_end;
    // A copy failed since the presentation last asked.
    std::atomic<bool> copy_failed;
};

partial_present_state partial_present{};

// Whether name is one of the space-separated names of list.
bool names_extension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        bool starts = at == list || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

// Asks the current context's display and screen once: another screen or server may answer
// otherwise, but the window keeps its context for the process's life.
void probe() {
    if (partial_present.probed) {
        return;
    }
    partial_present.probed = true;
    Display* display = glXGetCurrentDisplay();
    GLXContext context = glXGetCurrentContext();
    if (display == nullptr || context == nullptr) {
        return;
    }
    int screen = DefaultScreen(display);
    glXQueryContext(display, context, GLX_SCREEN, &screen);
    const char* extensions = glXQueryExtensionsString(display, screen);
    if (names_extension(extensions, "GLX_MESA_copy_sub_buffer")) {
        partial_present.copy_sub_buffer = reinterpret_cast<PFNGLXCOPYSUBBUFFERMESAPROC>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
        partial_present.copy_offered = partial_present.copy_sub_buffer != nullptr;
    }
    partial_present.age_offered = names_extension(extensions, "GLX_EXT_buffer_age");
}

}  // namespace

bool rectangle_present_offered() {
    probe();
    return partial_present.copy_offered;
}

bool buffer_age_offered() {
    probe();
    return partial_present.age_offered;
}

void present_rectangle(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    if (!partial_present.copy_offered || width <= 0 || height <= 0) {
        return;
    }
    Display* display = glXGetCurrentDisplay();
    // The window may change size between the presentation's plan and the copy: the server
    // then answers BadValue, which is claimed here rather than ending the process. Serials
    // only grow on a connection, so an error that arrives after the copy returned is still
    // told apart from those of other requests.
    partial_present.copy_end.store(0);
    partial_present.copy_first.store(NextRequest(display));
    partial_present.copy_display.store(display);
    partial_present.copy_sub_buffer(display, glXGetCurrentDrawable(), x, y, width, height);
    partial_present.copy_end.store(NextRequest(display));
}

bool claim_failed_rectangle_copy(Display* display, unsigned long serial) {
    if (display == nullptr || display != partial_present.copy_display.load()) {
        return false;
    }
    const unsigned long end = partial_present.copy_end.load();
    if (serial < partial_present.copy_first.load() || (end != 0 && serial >= end)) {
        return false;
    }
    partial_present.copy_failed.store(true);
    return true;
}

bool rectangle_copy_failed() {
    return partial_present.copy_failed.load();
}

bool take_rectangle_copy_failure() {
    return partial_present.copy_failed.exchange(false);
}

std::int32_t back_buffer_age() {
    if (!partial_present.age_offered) {
        return 0;
    }
    unsigned int age = 0;
    glXQueryDrawable(glXGetCurrentDisplay(), glXGetCurrentDrawable(), GLX_BACK_BUFFER_AGE_EXT,
                     &age);
    return static_cast<std::int32_t>(age);
}

void reset_partial_present_for_tests() {
    partial_present.probed = false;
    partial_present.copy_offered = false;
    partial_present.age_offered = false;
    partial_present.copy_sub_buffer = nullptr;
    partial_present.copy_display.store(nullptr);
    partial_present.copy_first.store(0);
    partial_present.copy_end.store(0);
    partial_present.copy_failed.store(false);
}
