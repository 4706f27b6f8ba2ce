// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/core/program_end.h"

#include "runtime/core/process_end.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/display/fonts.h"
#include "runtime/display/frame_producer.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/platform/sleep.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print_engine.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"

namespace {

constexpr std::int64_t key_wait_step_ms = 100;

// Rows of text on an image: a text page counts rows, a pixel page pixels of its font.
std::int32_t text_rows(const image_record& image) {
    if (image.is_text != 0) {
        return image.height;
    }
    std::int32_t cell_height =
        image.font < static_cast<std::uint32_t>(font_table_entries) ? font_height[image.font] : 0;
    return cell_height > 0 ? image.height / cell_height : image.height;
}

}  // namespace

void end_program() {
    // Open files and devices would be closed here; this runtime opens none.
    exit_polling.store(0);
    set_dest(get_display());
    std::int32_t rows = text_rows(image_at(display_page.load()));
    view_print(rows, rows, 1);
    std::uint32_t base = temp_next;
    print_string(empty_string, 1);
    print_string(string_from_cstring("Press any key to continue"), 0);
    string_cleanup(base, 0);

    for (;;) {
        string_value* key = read_key();
        std::int32_t length = key->length;
        string_cleanup(base, 0);
        if (length == 0) {
            break;
        }
        sleep_ms(0);
    }
    auto_display_state.store(1);
    // Each step sleeps until a key or the shutdown wakes it; the generation is taken before
    // each read, so a key that comes after the read cuts the next step short.
    std::uint32_t generation = wake_generation();
    for (;;) {
        begin_key_wait();
        end_key_wait(sleep_until_woken(generation, key_wait_step_ms));
        if (stop_requested.load() != 0) {
            park_program_thread();
        }
        generation = wake_generation();
        string_value* key = read_key();
        std::int32_t length = key->length;
        string_cleanup(base, 0);
        if (length != 0) {
            break;
        }
    }
    program_done.store(1);
    wake_sleepers();
    park_program_thread();
}
