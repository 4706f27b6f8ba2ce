// SPDX-License-Identifier: GPL-2.0-or-later
// Ending the process from any thread while the others still run: nothing that another
// thread may still use is torn down first (no exit handlers, no static destructors).
#pragma once

// Flushes the standard streams and ends the process with status. On a page the worker that
// calls it cannot end the page's program itself: the page is told the status and stops the
// program's workers, and the calling thread waits for that. Any thread.
[[noreturn]] void end_host_process(int status);
