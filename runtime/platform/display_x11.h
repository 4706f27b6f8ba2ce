// Whether the window can be shown at all, asked before the runtime starts: without an X
// server the toolkit would end the process from inside its own initialisation, after the
// runtime's threads are already running.
#pragma once

// True when a connection to the X display named by DISPLAY opens; the connection is
// closed again at once. Any thread, before the window exists.
bool x_display_reachable();
