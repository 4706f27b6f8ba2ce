// SPDX-License-Identifier: GPL-2.0-or-later
// Where frames go and where keys come from, chosen once at start-up: the OpenGL window, the
// text terminal the program was started in, or plain lines of text. The program, the runtime
// threads, the frame slots and the key queues are the same for both.
#pragma once

struct presenter {
    // Frames carry the text page's cells rather than pixels (frames_carry_cells).
    bool frames_carry_cells;
    // Main thread, before the runtime is set up: takes what the presenter needs for the
    // whole run. Returns false after writing the reason to standard error.
    bool (*prepare)();
    // Main thread, once the runtime threads run: shows frames and takes keys until the
    // process ends. Does not return.
    void (*run)(int* argc, char** argv);
};

// The OpenGL window (runtime_window library).
extern const presenter window_presenter;
// The text terminal on standard input and output; opens nothing of X or OpenGL.
extern const presenter terminal_presenter;
// Lines of text: what the screen says on standard output, commands read as lines from
// standard input; changes nothing of the terminal (plain_loop.cpp).
extern const presenter plain_presenter;
