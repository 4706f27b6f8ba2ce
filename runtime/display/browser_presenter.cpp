// SPDX-License-Identifier: GPL-2.0-or-later
// The web page's presenter.
//
// Nothing polls: the producer's thread tells the page of a new frame once until the page has
// drawn, and the page draws on its next animation frame. A page that can wait on shared
// memory without blocking (Atomics.waitAsync) waits on a word the producer's thread wakes;
// any other page is sent a message, which costs both threads more for each frame.
//
// The canvas is a 2D canvas (a WebGL one cannot be read back for tests), so a frame is
// turned from the producer's BGRA words into the canvas's RGBA bytes; only the rows that
// changed are turned, and only the part of them that differs is put, for a ticking clock is
// a few cells of the frame.
//
// What the screen says (display/screen_reading.h) goes to the page too, as text for its live
// region: the producer's thread copies each reading and hands it to the page's thread.
#include "runtime/display/browser_presenter.h"

#include <emscripten/em_asm.h>
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "runtime/common/alert.h"
#include "runtime/core/errors.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/screen_reading.h"
#include "runtime/keyboard/browser_keys.h"
#include "runtime/keyboard/key_intake.h"
#include "runtime/platform/futex.h"
#include "runtime/platform/lock_keys_browser.h"
#include "runtime/platform/message_box_browser.h"

namespace {

constexpr std::int32_t caps_lock_bit = 1;
constexpr std::int32_t num_lock_bit = 2;
constexpr std::int32_t scroll_lock_bit = 4;

// What the canvas shows. Page thread.
struct page_canvas {
    std::int64_t sequence = 0;  // the frame the canvas holds, 0 none or unknown
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Its pixels as the canvas takes them (RGBA bytes), width x height. Never freed at exit:
    // nothing with a destructor lives at file scope.
    std::uint32_t* shown = nullptr;
};

struct browser_presenter_state {
    // 1 while the page has been told of a new frame and has not drawn yet: the producer's
    // further notices until then would only wake the page for nothing. A page that watches
    // the word waits for it to become 1.
    std::atomic<std::uint32_t> draw_asked{0};
    // The page waits on draw_asked itself: no message is sent for a new frame.
    std::atomic<bool> page_watches{false};
    page_canvas canvas;
    // The main worker waits on this word for ever: the page's thread does the presenting.
    std::uint32_t never_changed = 0;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
              sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
browser_presenter_state page_presenter{};

// A reading on its way to the page's thread, which frees it.
struct reading_copy {
    reading_kind kind;
    std::string text;
};

std::uint32_t* draw_asked_word() {
    return reinterpret_cast<std::uint32_t*>(&page_presenter.draw_asked);
}

void notify_new_frame() {
    if (page_presenter.draw_asked.exchange(1) != 0) {
        return;
    }
    if (page_presenter.page_watches.load()) {
        futex_wake_all(draw_asked_word());
    } else {
        MAIN_THREAD_ASYNC_EM_ASM({ Module["gravelFrameReady"](); });
    }
}

// Page thread: the page adds the text to its live region.
void show_reading(std::int32_t copy_address) {
    // A pointer is 32 bits on this target: it travels as the call's one int.
    const auto* copy = reinterpret_cast<reading_copy*>(static_cast<std::intptr_t>(copy_address));
    EM_ASM({ Module["gravelSay"]($0, UTF8ToString($1, $2)); },
           static_cast<std::int32_t>(copy->kind), copy->text.data(), copy->text.size());
    delete copy;
}

// The producer's thread, which must not wait: the text is copied and the page's thread told.
// A reading that finds no memory is dropped, as a frame is.
void send_reading(reading_kind kind, std::string_view text) {
    auto* copy = new (std::nothrow) reading_copy{kind, std::string(text)};
    if (copy == nullptr) {
        return;
    }
    emscripten_async_run_in_main_runtime_thread(
        EM_FUNC_SIG_VI, show_reading,
        static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(copy)));
}

bool prepare_page() {
    add_reading_listener(send_reading);
    set_dialog_host(page_message_box);
    set_lock_key_reader(page_lock_key_reader);
    set_frame_ready_notice(notify_new_frame);
    return true;
}

[[noreturn]] void run_page(int*, char**) {
    MAIN_THREAD_ASYNC_EM_ASM({ Module["gravelRunning"](); });
    for (;;) {
        futex_wait(&page_presenter.never_changed, 0, std::numeric_limits<std::int32_t>::max());
    }
}

// Turns rows first to first + count - 1 of the frame into the canvas's RGBA and puts the
// part of them that differs from what the canvas shows: a ticking clock is a few cells of
// its row, and the browser composes only what was put. whole puts the rows whatever they
// held.
void put_rows(const frame_slot& frame, std::int32_t first, std::int32_t count, bool whole) {
    page_canvas& canvas = page_presenter.canvas;
    const auto width = static_cast<std::size_t>(frame.width);
    const std::size_t start = static_cast<std::size_t>(first) * width;
    std::int32_t left = frame.width;
    std::int32_t right = -1;
    for (std::int32_t y = 0; y < count; ++y) {
        const std::uint32_t* from = frame.pixels + start + static_cast<std::size_t>(y) * width;
        std::uint32_t* to = canvas.shown + start + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < frame.width; ++x) {
            const std::uint32_t bgra = from[x];
            // The canvas's bytes in memory are red, green, blue, alpha: the word's low
            // byte first.
            const std::uint32_t rgba =
                0xFF000000u | ((bgra & 0xFFu) << 16) | (bgra & 0xFF00u) | ((bgra >> 16) & 0xFFu);
            if (rgba != to[x] || whole) {
                to[x] = rgba;
                left = x < left ? x : left;
                right = x > right ? x : right;
            }
        }
    }
    if (right < left) {
        return;
    }
    // The page copies the rows in one piece and puts the changed band alone: a ticking clock
    // is 88 of the row's 640 pixels.
    EM_ASM({ Module["gravelPutRows"]($0, $1, $2, $3, $4); }, canvas.shown + start, right - left + 1,
           count, left, first);
}

}  // namespace

const presenter browser_presenter = {false, prepare_page, run_page};

std::int32_t browser_frame_word() {
    page_presenter.page_watches.store(true);
    // A pointer is 32 bits on this target.
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(draw_asked_word()));
}

void browser_draw_frame() {
    page_presenter.draw_asked.store(0);
    if ((suspended.load() & 1) != 0) {
        return;
    }
    bool new_frame = false;
    const std::int32_t shown = take_newest_frame(&new_frame);
    if (shown < 0) {
        return;
    }
    page_canvas& canvas = page_presenter.canvas;
    const frame_slot& frame = frame_slots[shown];
    const std::int64_t sequence = frame.sequence.load();
    if (frame.pixels == nullptr || (!new_frame && sequence == canvas.sequence)) {
        return;
    }
    if (frame.width != canvas.width || frame.height != canvas.height) {
        canvas.width = frame.width;
        canvas.height = frame.height;
        canvas.sequence = 0;
        delete[] canvas.shown;
        const std::size_t pixels =
            static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
        canvas.shown = new (std::nothrow) std::uint32_t[pixels]{};
        if (canvas.shown == nullptr) {
            canvas.width = 0;
            canvas.height = 0;
            return;
        }
        EM_ASM({ Module["gravelCanvasSize"]($0, $1); }, frame.width, frame.height);
    }
    const bool changes_known = canvas.sequence != 0 && frame.base_sequence == canvas.sequence &&
                               frame.changed_rows.size() == static_cast<std::size_t>(frame.height);
    if (!changes_known) {
        put_rows(frame, 0, frame.height, true);
    } else {
        std::int32_t y = 0;
        while (y < frame.height) {
            if (frame.changed_rows[static_cast<std::size_t>(y)] == 0) {
                ++y;
                continue;
            }
            std::int32_t end = y;
            while (end < frame.height && frame.changed_rows[static_cast<std::size_t>(end)] != 0) {
                ++end;
            }
            put_rows(frame, y, end - y, false);
            y = end;
        }
    }
    canvas.sequence = sequence;
}

void browser_redraw_all() {
    page_presenter.canvas.sequence = 0;
}

void browser_say_time() {
    request_time_reading();
}

std::int32_t browser_key_code(const char* code, const char* key, std::int32_t ctrl) {
    return page_key_code(code, key, ctrl != 0);
}

void browser_key_event(std::int32_t code, std::int32_t down) {
    if (down != 0) {
        key_down(code);
    } else {
        key_up(code);
    }
}

void browser_lock_keys(std::int32_t locks) {
    set_page_lock_toggles((locks & caps_lock_bit) != 0, (locks & num_lock_bit) != 0,
                          (locks & scroll_lock_bit) != 0);
}

void browser_answer_box(std::int32_t answer) {
    answer_page_box(answer);
}

void reset_browser_presenter_for_tests() {
    page_presenter.draw_asked.store(0);
    page_presenter.page_watches.store(false);
    delete[] page_presenter.canvas.shown;
    page_presenter.canvas = page_canvas{};
    page_presenter.never_changed = 0;
}
