#include "runtime/core/startup.h"
#include "runtime/core/threads.h"
#include "runtime/display/window_loop.h"
#include "runtime/platform/sleep.h"

namespace {

constexpr std::int64_t window_wait_ms = 100;

}  // namespace

int runtime_main(int argc, char** argv, void (*program)()) {
    initialise_runtime(argc, argv);
    start_runtime_threads(program);
    if (screen_hidden.load() == 0) {
        window_allowed.store(1);
    }
    while (window_allowed.load() != 1) {
        sleep_ms(window_wait_ms);
    }
    create_window(&argc, argv);
    run_window_loop();
}
