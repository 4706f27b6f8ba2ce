// SPDX-License-Identifier: GPL-2.0-or-later
// What ends the process when the X server goes away or cannot serve the window: one line on
// standard error saying what failed, then status 1 at once. Xlib's own handlers and the
// toolkit's error function would end it through exit(), whose handlers free state that the
// runtime's threads are still using, and may report that failure as success. The errors
// that are no failure (a rectangle copy the window no longer holds, anything about the
// program's window once it is gone) are handed to the units that expect them.
#pragma once

// Installs Xlib's I/O and protocol error handlers (for every connection of the process)
// and the toolkit's error and warning functions. Main thread, before the toolkit is initialised.
void install_x_error_handlers();
