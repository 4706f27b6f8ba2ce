// SPDX-License-Identifier: GPL-2.0-or-later
// The orderly end of the program.
#pragma once

// Shows "Press any key to continue" alone on the display page's last row, waits for a key
// and hands the process to the frame thread's shutdown (exit status 0). Program thread.
[[noreturn]] void end_program();
