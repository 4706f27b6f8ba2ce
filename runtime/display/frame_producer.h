// Frame production: the display page becomes 32-bit pixel frames in three slots, drawn
// incrementally; automatic versus manual presentation; the frame hold handshake.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr std::int32_t slot_free = 1;
inline constexpr std::int32_t slot_drawing = 2;
inline constexpr std::int32_t slot_ready = 3;
inline constexpr std::int32_t slot_shown = 4;

struct frame_slot {
    std::atomic<std::int32_t> state;
    std::atomic<std::int64_t> sequence;
    std::uint32_t* pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t capacity;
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

// Start-up: all three slots free, no pixels.
void initialise_frame_slots();

// The producer's choice of a slot (the highest free one, else the oldest ready one), taken
// into state slot_drawing; -1 when every slot is being shown or drawn. produce_frame uses
// it; tests call it to run the choice against a presentation moving slots on.
std::int32_t claim_slot();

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
