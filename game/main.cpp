// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdlib>
#include <string>

#include "game/command_options.h"
#include "game/game.h"
#include "runtime/core/startup.h"
#include "runtime/display/presenter.h"
#include "runtime/display/transcript.h"
#include "runtime/platform/display_x11.h"

int main(int argc, char** argv) {
    command_options options = read_command_options(argc, argv);
    switch (options.action) {
        case start_action::show_help:
            print_usage(stdout);
            return EXIT_SUCCESS;
        case start_action::show_version:
            print_version(stdout);
            return EXIT_SUCCESS;
        case start_action::refuse_option:
            report_refused_option(stderr, options);
            return exit_usage_error;
        case start_action::run_program:
            break;
    }
    // Refused before anything opens, the window or the terminal's modes.
    if (options.transcript_path != nullptr) {
        std::string reason;
        if (!start_transcript(options.transcript_path, reason)) {
            report_transcript_refused(stderr, options.transcript_path, reason.c_str());
            return exit_usage_error;
        }
    }
    if (options.plain) {
        return runtime_main(argc, argv, run_game, plain_presenter);
    }
    if (options.in_terminal) {
        return runtime_main(argc, argv, run_game, terminal_presenter);
    }
    // The connection opened here is the program's first and stays open until the toolkit
    // has its own: the runtime's start-up reuses it instead of opening another.
    name_x_display(options.display_name);
    if (!hold_x_display()) {
        report_no_display(stderr, x_display_name(), x_display_named_by_option(),
                          x_display_failure());
        return exit_no_display;
    }
    return runtime_main(argc, argv, run_game);
}
