#include <cstring>

#include "game/game.h"
#include "runtime/core/startup.h"
#include "runtime/display/presenter.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--terminal") == 0) {
        return runtime_main(argc, argv, run_game, terminal_presenter);
    }
    return runtime_main(argc, argv, run_game);
}
