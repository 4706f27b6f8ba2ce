// SPDX-License-Identifier: GPL-2.0-or-later
// The print engine on pages of any size the input asks for (odd widths and pages narrower
// than a tab stop included), any text window, colours, cursor place and shape, then chunks
// of any bytes printed with and without line ends, as items after a fit check, or as print
// zones.
//
// The page is a text image over one buffer made once, with a canary pattern before and
// after it (and in the unused part of the buffer), so a write off the page in either
// direction is found even where the sanitizers would see memory that belongs to us. The
// cursor must stay on the page and the text window inside it. Each input costs only its own
// page: no screen is rebuilt and no frame drawn, so a short run reaches many inputs.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/screen/image.h"
#include "runtime/screen/print_engine.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Most pages are of the sizes a program asks for; one input in four takes any size the
// 16-bit fields hold, within a memory budget.
constexpr std::int32_t widest_page = 133;
constexpr std::int32_t tallest_page = 60;
constexpr std::int32_t largest_field = 0xFFFF;
// The cursor's and the text window's signed 16-bit fields reach no further.
constexpr std::int32_t largest_position = 0x7FFF;
constexpr std::int32_t most_cells = 1 << 16;
constexpr std::int32_t screen_page_count = 8;
constexpr std::size_t longest_chunk = 300;
constexpr std::int32_t most_steps = 40;
// A cursor field gone wrong points up to 32768 cells (a row of the widest page) off; the
// canaries on either side cover that much.
constexpr std::size_t canary_bytes = std::size_t{most_cells} * sizeof(text_cell);
constexpr std::size_t buffer_bytes = 2 * canary_bytes + std::size_t{most_cells} * sizeof(text_cell);

// A step between the chunks of text. Blinking only shows in frames, which are not drawn
// here; the step stays so that the corpus's inputs keep their meaning.
enum class step_kind { print, print_item, print_zone, locate, colour, window, blink };
constexpr auto last_step = static_cast<std::int32_t>(step_kind::blink);

// The buffer the pages lie in, filled with the canary pattern once; each input blanks its
// page, and puts the pattern back there afterwards. Whole-block copies keep that cheap.
struct page_buffer {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> pattern;
    std::vector<std::uint8_t> blank;  // most_cells blank cells
};

page_buffer& buffer() {
    static page_buffer made = [] {
        page_buffer fresh;
        fresh.pattern.resize(buffer_bytes);
        for (std::size_t i = 0; i < buffer_bytes; ++i) {
            fresh.pattern[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        fresh.bytes = fresh.pattern;
        fresh.blank.resize(std::size_t{most_cells} * sizeof(text_cell));
        fill_cells(fresh.blank.data(), most_cells, blank_cell);
        return fresh;
    }();
    return made;
}

std::uint8_t* page_start() {
    return buffer().bytes.data() + canary_bytes;
}

void blank_page(std::size_t page_bytes) {
    std::memcpy(page_start(), buffer().blank.data(), page_bytes);
}

void check_canaries(std::size_t page_bytes) {
    const page_buffer& all = buffer();
    const std::size_t page_end = canary_bytes + page_bytes;
    fuzz_check(std::memcmp(all.bytes.data(), all.pattern.data(), canary_bytes) == 0,
               "printing wrote before the page");
    fuzz_check(std::memcmp(all.bytes.data() + page_end, all.pattern.data() + page_end,
                           buffer_bytes - page_end) == 0,
               "printing wrote after the page");
}

void restore_pattern(std::size_t page_bytes) {
    std::memcpy(page_start(), buffer().pattern.data() + canary_bytes, page_bytes);
}

void check_cursor() {
    const image_record& page = write_image();
    fuzz_check(
        page.view_top >= 1 && page.view_top <= page.view_bottom && page.view_bottom <= page.height,
        "the text window left the page");
    fuzz_check(page.cursor_x >= 1 && page.cursor_x <= page.width,
               "the cursor column left the page");
    fuzz_check(page.cursor_y >= 1 && page.cursor_y <= page.height, "the cursor row left the page");
    fuzz_check(page.wrap_pending <= 2, "wrap_pending holds an unknown state");
}

// A string record over the input's bytes, as the program passes a literal.
string_value text_over(const std::string& text) {
    string_value value{};
    value.data = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
    value.length = static_cast<std::int32_t>(text.size());
    value.read_only = 1;
    return value;
}

void run_step(FuzzedDataProvider& input, step_kind kind) {
    const image_record& page = write_image();
    switch (kind) {
        case step_kind::print: {
            const std::string text = input.ConsumeRandomLengthString(longest_chunk);
            string_value value = text_over(text);
            print_string(&value, input.ConsumeBool() ? 1 : 0);
            break;
        }
        case step_kind::print_item: {
            const std::string text = input.ConsumeRandomLengthString(longest_chunk);
            string_value value = text_over(text);
            print_fit_check(&value);
            print_string(&value, 0);
            break;
        }
        case step_kind::print_zone:
            next_print_zone();
            break;
        case step_kind::locate:
            locate_cursor(input.ConsumeIntegralInRange<std::int32_t>(0, page.height + 1),
                          input.ConsumeIntegralInRange<std::int32_t>(0, page.width + 1),
                          input.ConsumeIntegralInRange<std::int32_t>(0, 1),
                          input.ConsumeIntegralInRange<std::int32_t>(0, 31),
                          input.ConsumeIntegralInRange<std::int32_t>(0, 31),
                          input.ConsumeIntegralInRange<std::int32_t>(0, 31));
            break;
        case step_kind::colour:
            set_color(input.ConsumeIntegralInRange<std::uint32_t>(0, 33),
                      input.ConsumeIntegralInRange<std::uint32_t>(0, 17), 0,
                      input.ConsumeIntegralInRange<std::int32_t>(0, 3));
            break;
        case step_kind::window:
            view_print(input.ConsumeIntegralInRange<std::int32_t>(0, page.height + 1),
                       input.ConsumeIntegralInRange<std::int32_t>(0, page.height + 1),
                       input.ConsumeIntegralInRange<std::int32_t>(0, 1));
            break;
        case step_kind::blink:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_fuzz_runtime();
    // Set once: a row past the window is an error, never a switch of the screen to 80 x 50,
    // which this page is not part of.
    screen_pages.auto_tall_screen = false;
    FuzzedDataProvider input(data, size);
    take_pending_error();

    const bool any_size = input.ConsumeIntegralInRange<std::int32_t>(0, 3) == 3;
    const std::int32_t columns =
        input.ConsumeIntegralInRange<std::int32_t>(1, any_size ? largest_field : widest_page);
    std::int32_t rows =
        input.ConsumeIntegralInRange<std::int32_t>(1, any_size ? largest_field : tallest_page);
    rows = std::max(1, std::min(rows, most_cells / columns));
    // Two fields of the inputs' earlier form, the screen page printed on and whether frames
    // were compared, are still read so that the corpus keeps its meaning.
    input.ConsumeIntegralInRange<std::int32_t>(0, screen_page_count - 1);
    input.ConsumeIntegralInRange<std::int32_t>(0, 3);

    const std::int32_t slot = image_from_buffer(page_start(), columns, rows, 0);
    const bool beyond_cursor = columns > largest_position || rows > largest_position;
    fuzz_check((slot == 0) == beyond_cursor, "a page size was judged wrongly");
    if (slot == 0) {
        return 0;
    }
    const std::size_t page_bytes =
        std::size_t{image_at(slot).width} * image_at(slot).height * sizeof(text_cell);
    blank_page(page_bytes);
    set_dest(-slot);
    fuzz_check(take_pending_error() == 0, "the page was refused");

    for (std::int32_t step = 0; step < most_steps && input.remaining_bytes() > 0; ++step) {
        run_step(input,
                 static_cast<step_kind>(input.ConsumeIntegralInRange<std::int32_t>(0, last_step)));
        take_pending_error();
        fuzz_check(screen_pages.write_page == slot, "the write page changed");
        check_cursor();
    }
    check_canaries(page_bytes);
    free_image(-slot, 1);
    fuzz_check(take_pending_error() == 0, "the page could not be freed");
    restore_pattern(page_bytes);
    return 0;
}
