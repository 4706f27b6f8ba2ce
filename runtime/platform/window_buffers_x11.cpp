// SPDX-License-Identifier: GPL-2.0-or-later
// The toolkit swaps the buffers of its current window; GLEW knows the context's extensions
// once glewInit has run on it.
#include "runtime/platform/window_buffers_x11.h"

#include <GL/glew.h>
// GLEW first: it must see the GL headers before anything else includes them.
#include <GL/freeglut.h>

void swap_window_buffers() {
    glutSwapBuffers();
}

bool context_has_extension(const char* name) {
    return glewIsSupported(name) != 0;
}
