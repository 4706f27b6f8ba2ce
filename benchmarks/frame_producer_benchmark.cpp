// SPDX-License-Identifier: GPL-2.0-or-later
// Cost of one production pass of the frame producer on the 80 x 25 start-up screen: a full
// frame, one changed cell (the typical pass while the player types), the ticking countdown
// and an unchanged page.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runtime/common/low_memory.h"
#include "runtime/display/fonts.h"
#include "runtime/display/frame_producer.h"
#include "runtime/screen/image.h"

namespace {

void start_screen() {
    static bool started = false;
    if (!started) {
        allocate_low_memory();
        load_display_tables();
        initialise_image_table();
        initialise_text_screen();
        started = true;
    }
    initialise_frame_slots();
    compare_valid.store(0);
}

// Fills the display page with varied characters and colours so every glyph row is drawn.
void fill_page() {
    image_record& page = image_at(display_page.load());
    for (std::int32_t i = 0; i < page.width * page.height; ++i) {
        page.data[i * 2] = static_cast<std::uint8_t>(33 + i % 90);
        page.data[i * 2 + 1] = static_cast<std::uint8_t>(1 + i % 0x7F);
    }
}

// After a size, font or palette change: every cell is drawn.
void full_frame(benchmark::State& state) {
    start_screen();
    fill_page();
    for (auto _ : state) {
        compare_valid.store(0);
        produce_frame();
    }
    state.counters["frame_width"] = frame_slots[2].width;
    state.counters["frame_height"] = frame_slots[2].height;
}
BENCHMARK(full_frame);

// The typical pass while the player types: one cell differs from the previous frame.
void one_changed_cell(benchmark::State& state) {
    start_screen();
    fill_page();
    produce_frame();
    image_record& page = image_at(display_page.load());
    std::uint8_t* character = page.data + (2 * page.width + 31) * 2;
    for (auto _ : state) {
        *character ^= 1;
        produce_frame();
    }
}
BENCHMARK(one_changed_cell);

// The same with the presentation taking every frame as it is made, as the window does: the
// producer then always starts from the frame before the one it copies.
void one_changed_cell_presented(benchmark::State& state) {
    start_screen();
    fill_page();
    produce_frame();
    image_record& page = image_at(display_page.load());
    std::uint8_t* character = page.data + (2 * page.width + 31) * 2;
    bool new_frame = false;
    for (auto _ : state) {
        *character ^= 1;
        produce_frame();
        take_newest_frame(&new_frame);
    }
}
BENCHMARK(one_changed_cell_presented);

// The countdown at the prompt: ten cells of one row change on every pass.
void ticking_clock(benchmark::State& state) {
    start_screen();
    fill_page();
    produce_frame();
    image_record& page = image_at(display_page.load());
    std::uint8_t* clock = page.data + (1 * page.width + 31) * 2;
    bool new_frame = false;
    for (auto _ : state) {
        for (std::int32_t i = 0; i < 10; ++i) {
            clock[i * 2] ^= 1;
        }
        produce_frame();
        take_newest_frame(&new_frame);
    }
}
BENCHMARK(ticking_clock);

// Nothing visible changed: the cells are compared and no frame is made.
void unchanged_page(benchmark::State& state) {
    start_screen();
    fill_page();
    produce_frame();
    for (auto _ : state) {
        produce_frame();
    }
}
BENCHMARK(unchanged_page);

}  // namespace
