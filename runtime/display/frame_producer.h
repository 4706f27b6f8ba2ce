// Frame production: the display page becomes 32-bit pixel frames in three slots, drawn
// incrementally; automatic versus manual presentation; the frame hold handshake.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

inline constexpr std::int32_t slot_free = 1;
inline constexpr std::int32_t slot_drawing = 2;
inline constexpr std::int32_t slot_ready = 3;
inline constexpr std::int32_t slot_shown = 4;

// The text page a frame was made from, for presenters that show cells rather than pixels.
struct frame_cells {
    std::vector<std::uint8_t> data;  // columns x rows cells: character, then attribute
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t cursor_column;  // 0-based, wrap_pending already applied
    std::int32_t cursor_row;
    std::int32_t cursor_visible;
    std::int32_t cursor_start;
    std::int32_t cursor_stop;
    std::int32_t blink_phase;
};

struct frame_slot {
    std::atomic<std::int32_t> state;
    std::atomic<std::int64_t> sequence;
    std::uint32_t* pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t capacity;
    // Filled instead of the pixels while frames_carry_cells is set.
    frame_cells cells;
};

extern frame_slot frame_slots[3];
extern std::atomic<std::int64_t> frame_sequence;
extern std::atomic<std::int64_t> last_produced;
// Cleared by page code whenever it changes the display page's mode, size or font.
extern std::atomic<std::int32_t> compare_valid;
extern std::atomic<std::int32_t> force_redraw;
// 1 automatic presentation on, 0 off, -1 being switched off.
extern std::atomic<std::int32_t> auto_display_state;
// 0 none, 1 requested by page-changing code, 2 granted by the producer.
extern std::atomic<std::int32_t> frame_hold;

// Set at start-up by a presenter that writes text cells (the terminal): frames then carry
// the cells of the text page and no pixels are drawn; other pages make no frame.
extern std::atomic<bool> frames_carry_cells;

// Start-up: all three slots free, no pixels.
void initialise_frame_slots();

// Frame thread while auto_display_state != 0; program thread (display_now) while it is 0.
void produce_frame();
// Program thread: presents the page now and leaves automatic presentation off. Returns at
// once when the screen is hidden, and without a frame once shutdown has begun.
void display_now();
// Program thread: automatic presentation on.
void auto_display();

// Program thread, around code that replaces or resizes the display page's storage. Waits
// for the producer's grant only while the threads run with automatic presentation on, and
// stops waiting once shutdown has begun (the frame thread then produces no more).
void hold_frame_production();
void release_frame_production();
