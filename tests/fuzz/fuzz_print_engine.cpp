// The print engine on pages of any size the input asks for (odd widths and pages narrower
// than a tab stop included), any text window, colours, cursor place and shape, then chunks
// of any bytes printed with and without line ends, as items after a fit check, or as print
// zones.
//
// The pages of a screen lie side by side in one allocation, so the sanitizers cannot see a
// write that runs onto a neighbouring page: the video memory outside the written page (the
// other pages and the bytes between and after them) holds a canary pattern that must
// survive, and pages with storage of their own must stay blank. The cursor must stay on the
// page and the text window inside it. When the input asks for it, a frame produced
// incrementally over the printing must equal, pixel for pixel, a full redraw of the page.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/low_memory.h"
#include "runtime/core/threads.h"
#include "runtime/display/frame_producer.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print_engine.h"
#include "runtime/screen/screen_control.h"
#include "runtime/values/string_value.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Most pages are of the sizes a program asks for; one input in four takes any size the
// 16-bit fields hold, within a memory budget, and then compares no frames.
constexpr std::int32_t widest_page = 133;
constexpr std::int32_t tallest_page = 60;
constexpr std::int32_t largest_field = 0xFFFF;
// The cursor's and the text window's signed 16-bit fields reach no further.
constexpr std::int32_t largest_position = 0x7FFF;
constexpr std::int32_t most_cells = 1 << 16;
constexpr std::int32_t most_cells_with_frames = widest_page * tallest_page;
constexpr std::int32_t screen_page_count = 8;
constexpr std::size_t longest_chunk = 300;
constexpr std::int32_t most_steps = 40;

// A step between the chunks of text.
enum class step_kind { print, print_item, print_zone, locate, colour, window, blink };
constexpr auto last_step = static_cast<std::int32_t>(step_kind::blink);

// The page being printed on, and a copy of the whole video area (the pages that lie in it
// and the bytes between and after them), which must not change outside that page.
struct canaries {
    std::int32_t write_slot = 0;
    std::vector<std::uint8_t> video_area;
};

bool in_video_area(const image_record& page) {
    const std::uint8_t* start = low_memory + video_area_offset;
    return page.data >= start && page.data < start + video_area_size;
}

std::size_t page_bytes(const image_record& page) {
    return std::size_t{page.width} * page.height * sizeof(text_cell);
}

// The bytes of the video area that the written page holds, as offsets [first, last); empty
// when the page has storage of its own.
struct byte_range {
    std::size_t first;
    std::size_t last;
};

byte_range written_range() {
    const image_record& written = image_at(write_page);
    if (!in_video_area(written)) {
        return {0, 0};
    }
    const auto first = static_cast<std::size_t>(written.data - (low_memory + video_area_offset));
    return {first, std::min(first + page_bytes(written), video_area_size)};
}

// Fills the video area outside the written page with a pattern that printing never produces
// in that arrangement, and remembers it.
canaries plant_canaries() {
    canaries planted;
    planted.write_slot = write_page;
    std::uint8_t* area = low_memory + video_area_offset;
    const byte_range written = written_range();
    static const std::vector<std::uint8_t> pattern = [] {
        std::vector<std::uint8_t> bytes(video_area_size);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        return bytes;
    }();
    std::memcpy(area, pattern.data(), written.first);
    std::memcpy(area + written.last, pattern.data() + written.last, video_area_size - written.last);
    planted.video_area.assign(area, area + video_area_size);
    return planted;
}

void check_video_area(const canaries& planted) {
    fuzz_check(write_page == planted.write_slot, "the write page changed");
    const std::uint8_t* area = low_memory + video_area_offset;
    const byte_range written = written_range();
    fuzz_check(std::memcmp(area, planted.video_area.data(), written.first) == 0 &&
                   std::memcmp(area + written.last, planted.video_area.data() + written.last,
                               video_area_size - written.last) == 0,
               "printing wrote outside its page in the video area");
}

// Pages with storage of their own are allocations of their own, which the address
// sanitizer watches already; they are still blank from the rebuild and are compared once,
// at the end.
void check_own_pages() {
    static const std::vector<text_cell> blank_page(std::size_t{most_cells}, blank_cell);
    for (std::int32_t page = 0; page < screen_page_count; ++page) {
        const image_record& image = image_at(page_slot(page));
        if (page_slot(page) == write_page || in_video_area(image)) {
            continue;
        }
        fuzz_check(std::memcmp(image.data, blank_page.data(), page_bytes(image)) == 0,
                   "printing wrote onto another page");
    }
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

// The finished frame with the highest sequence.
const frame_slot* newest_frame() {
    const frame_slot* newest = nullptr;
    for (const frame_slot& slot : frame_slots) {
        const std::int32_t state = slot.state.load();
        if ((state == slot_ready || state == slot_shown) &&
            (newest == nullptr || slot.sequence.load() > newest->sequence.load())) {
            newest = &slot;
        }
    }
    return newest;
}

// The frame made from the changes since the last one against a redraw of every cell.
void check_incremental_frame() {
    produce_frame();
    const frame_slot* incremental = newest_frame();
    fuzz_check(incremental != nullptr, "no frame was produced");
    // Kept between inputs: a frame is up to a few megabytes.
    static std::vector<std::uint32_t> incremental_pixels;
    incremental_pixels.assign(
        incremental->pixels,
        incremental->pixels + std::size_t(incremental->width) * incremental->height);
    const std::int32_t width = incremental->width;
    const std::int32_t height = incremental->height;
    compare_valid.store(0);
    produce_frame();
    const frame_slot* full = newest_frame();
    fuzz_check(full != nullptr && full != incremental, "no full redraw was produced");
    fuzz_check(full->width == width && full->height == height,
               "the incremental frame has another size than the full redraw");
    fuzz_check(std::equal(incremental_pixels.begin(), incremental_pixels.end(), full->pixels),
               "the incremental frame differs from a full redraw");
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
            frame_counter.fetch_add(8);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    start_fuzz_runtime();
    FuzzedDataProvider input(data, size);

    // The screen rebuilt first at its current size, so nothing of the previous input stays
    // (set_screen alone keeps a screen whose geometry does not change); then the input's size.
    take_pending_error();
    frame_counter.store(0);
    request_screen_width(write_image().width, write_image().height, write_image().font);
    set_screen(0, 0, 0, 0, 0, 1);
    const bool any_size = input.ConsumeIntegralInRange<std::int32_t>(0, 3) == 3;
    const std::int32_t columns =
        input.ConsumeIntegralInRange<std::int32_t>(1, any_size ? largest_field : widest_page);
    std::int32_t rows =
        input.ConsumeIntegralInRange<std::int32_t>(1, any_size ? largest_field : tallest_page);
    rows = std::max(1, std::min(rows, most_cells / columns));
    set_width(0, columns, rows, 3);
    const bool beyond_cursor = columns > largest_position || rows > largest_position;
    fuzz_check(take_pending_error() == (beyond_cursor ? 5u : 0u), "a page size was judged wrongly");
    const std::int32_t page = input.ConsumeIntegralInRange<std::int32_t>(0, screen_page_count - 1);
    // The written page is also the one shown, so its frames can be checked.
    set_screen(0, 0, page, page, 0, 12);
    fuzz_check(take_pending_error() == 0, "an existing page was refused");
    // Frames cost more than everything else together; one input in four compares them.
    const bool compare_frames = input.ConsumeIntegralInRange<std::int32_t>(0, 3) == 0 &&
                                columns * rows <= most_cells_with_frames;
    const canaries planted = plant_canaries();
    if (compare_frames) {
        produce_frame();
    }

    for (std::int32_t step = 0; step < most_steps && input.remaining_bytes() > 0; ++step) {
        run_step(input,
                 static_cast<step_kind>(input.ConsumeIntegralInRange<std::int32_t>(0, last_step)));
        take_pending_error();
        check_cursor();
        check_video_area(planted);
    }
    check_own_pages();
    if (compare_frames) {
        check_incremental_frame();
    }
    return 0;
}
