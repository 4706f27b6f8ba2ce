// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/common/alert.h"
#include "runtime/common/low_memory.h"
#include "runtime/core/clock.h"
#include "runtime/core/errors.h"
#include "runtime/display/fonts.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/screen/image.h"
#include "runtime/values/scratch.h"
#include "runtime/values/string_value.h"

namespace {

// A clock that stands still but for the runtime's own sleeps, which pass at once through
// it: a bell, a poll of an empty keystroke buffer or a key read that waits to be woken
// costs nothing, and millions of inputs fit into a run.
std::int64_t virtual_now_ms = 0;

const clock_source virtual_clock = {
    [] { return virtual_now_ms; },
    [](std::int64_t ms) { virtual_now_ms += ms; },
    [] { return std::int64_t{0}; },
    [](std::int64_t) { return std::int32_t{0}; },
};

// The runtime's own alerts report a broken internal state (a frame that cannot be found, a
// list that cannot grow), never a mistake of the program: each is a finding. The boxes of
// runtime errors are answered as the player who goes on would answer them; critical errors
// end the process after their box, which libFuzzer reports as well.
std::int32_t quiet_box(const char* text, const char* caption, std::uint32_t /*type*/) {
    std::fprintf(stderr, "[message box %s: %s]\n", caption, text);
    if (std::strcmp(caption, "Alert") == 0) {
        fuzz_failure("the runtime raised an alert");
    }
    return answer_yes;
}

}  // namespace

void start_fuzz_runtime() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    set_message_box_handler(quiet_box);
    set_clock_source(&virtual_clock);
    allocate_low_memory();
    initialise_scratch();
    initialise_strings();
    load_display_tables();
    initialise_image_table();
    initialise_text_screen();
    initialise_frame_slots();
    initialise_keyboard();
}

std::uint32_t take_pending_error() {
    const error_code code = pending_error;
    pending_error = 0;
    events_pending.store(0);
    return code;
}

void fuzz_failure(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::fflush(stderr);
    std::abort();
}
