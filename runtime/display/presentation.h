// SPDX-License-Identifier: GPL-2.0-or-later
// Presentation: the newest finished frame becomes an OpenGL texture held in a hardware
// image and is drawn as one rectangle into the window, scaled for full screen. The GL
// parts run on the main thread only; the placement arithmetic is plain code usable
// without a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct indexed_list;

// A record of the hardware_image_list (80 bytes).
struct hardware_image {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t texture;  // 0 while the upload is deferred
    std::uint32_t framebuffer;
    std::uint32_t depth_texture;
    std::uint32_t reserved_1;
    std::uint32_t reserved_2;
    std::uint32_t* pending_pixels;  // pixels of a deferred upload
    std::int32_t reserved_3;        // 0 at creation
    std::int32_t reserved_4;        // 1 at creation
    std::int32_t usable;            // 1: the record is a usable image
    std::int32_t mag_filter;        // last texture parameters applied, -1 none yet
    std::int32_t min_filter;
    std::int32_t wrap;
    std::int32_t upload_kind;  // 0 exact size, 1 padded to powers of two, 2 mipmaps
    std::int32_t reserved_5;
    std::int32_t padded_width;
    std::int32_t padded_height;
};
// The 80-byte layout is the one with 8-byte pointers; a 32-bit target (the browser) has a
// smaller record that still fits the list's 80-byte slots.
static_assert(sizeof(void*) != 8 || sizeof(hardware_image) == 80);
static_assert(sizeof(void*) != 8 || offsetof(hardware_image, pending_pixels) == 32);

inline constexpr std::int32_t upload_exact = 0;
inline constexpr std::int32_t upload_padded = 1;
inline constexpr std::int32_t upload_mipmaps = 2;

// Locked list of hardware_image records (hardware_image_list), and the list of hardware
// graphics commands (hgc_list, 112-byte records). Created by create_display_lists at
// start-up.
void create_display_lists();

// Where the frame lies in the window.
struct frame_placement {
    std::int32_t x1, y1, x2, y2;  // dest_rect
    float scale_x, scale_y;       // window pixels per frame pixel
    std::int32_t scaled_width, scaled_height;
    std::int32_t bars;  // 0 none, 1 left and right, 2 above and below
    std::int32_t smooth;
};

// The placement for a frame of fw x fh in a window of ww x wh. Scaling happens only in
// full screen (mode 1 stretched, 2 keeping the aspect ratio); smooth is the full-screen
// smoothing flag and is ignored in windowed mode.
frame_placement place_frame(std::int32_t fw, std::int32_t fh, std::int32_t ww, std::int32_t wh,
                            std::int32_t mode, std::int32_t smooth);

struct window_rect {
    std::int32_t x1, y1, x2, y2;
};
// Maps a frame rectangle to window pixels through placement.
window_rect frame_to_window(const frame_placement& placement, std::int32_t x1, std::int32_t y1,
                            std::int32_t x2, std::int32_t y2);

// The smallest power of two not below size (size >= 1).
std::int32_t power_of_two_above(std::int32_t size);
// Copies width x height pixels into the shared padding buffer with power-of-two sides,
// repeating the last column and row once into the padding; the rest of the padding holds
// whatever the buffer held. Returns the buffer (valid until the next call) and the padded
// size; nullptr when memory runs out. Main thread.
const std::uint32_t* pad_to_power_of_two(const std::uint32_t* pixels, std::int32_t width,
                                         std::int32_t height, std::int32_t* padded_width,
                                         std::int32_t* padded_height);

// Texture coordinates that keep sampling inside texels s1 to s2 of a texture size texels
// wide (s1 > s2 mirrors).
struct texture_span {
    float from, to;
};
texture_span texture_coordinates(std::int32_t s1, std::int32_t s2, std::int32_t size);

// The queued triangles: two floats per vertex for 2D quads.
struct triangle_batch {
    float* vertices;
    std::int32_t vertex_count;  // floats held
    std::int32_t vertex_capacity;
    float* texture_coords;
    std::int32_t texture_count;
    std::int32_t texture_capacity;
};
// Appends two triangles covering x from x1 to x2 + 1 and y from y1 to y2 + 1, growing the
// arrays to twice their capacity plus 18 (vertices) and plus 12 (texture coordinates).
// Returns false when memory runs out (nothing is appended).
bool queue_quad(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, texture_span u,
                texture_span v);

// The display callback: draws the newest frame when something changed, swaps unless the
// program is suspended. Main thread.
void present_frame();
// Whether present_frame has anything to draw: a finished frame not yet shown, or a window
// that must be drawn again. Lets the refresh timer skip redisplays that would draw nothing.
// Main thread.
bool presentation_due();
// What one presentation pass leaves for the next. Main thread.
struct presentation_state {
    // The hardware image holding the frame shown last, 0 none yet.
    std::int32_t frame_texture = 0;
    // The sequence of the frame the frame texture holds, 0 when not known.
    std::int64_t texture_sequence = 0;
    // A black 1 x 1 image stretched over the bars beside or above and below the frame.
    std::int32_t bar_texture = 0;
    // Set during a pass, so that a pass started from inside one returns at once.
    std::int32_t busy = 0;
    // The window holds an older picture than the frame last drawn: the swap was skipped
    // while the program was suspended, so the first pass after the suspension must swap it in.
    bool swap_skipped = false;
    // Whether block transfers between framebuffers exist, -1 not asked yet: the context's
    // answer holds for its life.
    std::int32_t blit_available = -1;
    // The driver refused a framebuffer over the frame texture: frames are drawn as rectangles.
    bool framebuffer_refused = false;
};
extern presentation_state presentation_pass;
// Test seam: the state as at process start. The GL objects named there are not deleted.
void reset_presentation_for_tests();

// The state of the parts without a GL context (presentation_layout.cpp). Trivially
// destructible: the lists and buffers it points to are never given back, as another thread
// may still hold one of their records while the process ends.
struct presentation_layout_state {
    indexed_list* hardware_image_list = nullptr;
    indexed_list* hgc_list = nullptr;
    frame_placement dest_rect = {0, 0, 639, 399, 1.0f, 1.0f, 640, 400, 0, 0};
    // last_produced when the window was last drawn.
    std::int64_t last_presented = 0;
    triangle_batch triangles = {};
    // pad_to_power_of_two's buffer.
    std::uint32_t* padding_buffer = nullptr;
    std::size_t padding_capacity = 0;
    // Lists that a set-up after an earlier one replaced, kept reachable; made on first use.
    std::vector<indexed_list*>* replaced_lists = nullptr;
};
extern presentation_layout_state presentation_layout;

// The state by the names the rest of the runtime uses.
inline indexed_list*& hardware_image_list = presentation_layout.hardware_image_list;
inline indexed_list*& hgc_list = presentation_layout.hgc_list;
inline frame_placement& dest_rect = presentation_layout.dest_rect;
inline std::int64_t& last_presented = presentation_layout.last_presented;
inline triangle_batch& triangles = presentation_layout.triangles;
