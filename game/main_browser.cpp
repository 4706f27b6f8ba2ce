// SPDX-License-Identifier: GPL-2.0-or-later
// The game in a web page: the page is its only presenter and passes no options.
#include "game/game.h"
#include "runtime/core/startup.h"
#include "runtime/display/browser_presenter.h"

int main(int argc, char** argv) {
    return runtime_main(argc, argv, run_game, browser_presenter);
}
