// SPDX-License-Identifier: GPL-2.0-or-later
// Hardware images and the GL state they are drawn with: textures made from pixels, a cache
// of the GL settings last applied, and the batch of textured triangles that draws them.
// Main thread only, with the window's GL context current.
#pragma once

#include <cstdint>

struct hardware_image;

// The GL settings last applied; -1 means unknown, so the next request applies the setting.
// Skipping a setting that already holds spares the driver a flush of the triangle batch.
struct gl_state_cache {
    std::int32_t current_mode = -1;
    std::int32_t current_target = -1;
    std::int32_t bound_image = -1;
    std::int32_t blend_cache = -1;
    std::int32_t depth_cache = -1;
    std::int32_t cull_cache = -1;
};
extern gl_state_cache gl_cache;

// The record of hardware image index, or nullptr when index is not a live image.
hardware_image* hardware_image_at(std::int32_t index);
// Returns the index of a new hardware image of width x height pixels; flags bit 0 defers
// the upload (bit 1 keeps a private copy of pixels).
std::int32_t create_hardware_image(std::int32_t width, std::int32_t height, std::uint32_t* pixels,
                                   std::int32_t flags);
// Deletes the image's GL objects and releases its index; an alert when it does not exist.
void free_hardware_img(std::int32_t index);
// Binds the texture of image index, which must have one, to write pixels into it; its
// filters and wrapping are left as they are.
void bind_texture_for_upload(std::int32_t index);
// Discards the GL errors recorded so far, so that the next check sees only what follows.
void clear_gl_errors();

// Queues the source rectangle of image into the destination rectangle of target (0 or
// negative: the window), given in frame pixels for the window.
void draw_textured_rect(std::int32_t dx1, std::int32_t dy1, std::int32_t dx2, std::int32_t dy2,
                        std::int32_t image, std::int32_t target, std::int32_t sx1, std::int32_t sy1,
                        std::int32_t sx2, std::int32_t sy2, bool blend, bool smooth);
// Queues the whole of image over a rectangle given in window pixels.
void draw_image_in_window(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::int32_t image, bool blend);
// Draws the queued triangles and empties the batch.
void flush_triangles();
// 0 forget the projection, 1 2D, 2 3D, 3 reset.
void set_render_mode(std::int32_t mode);
// 0 the window, a positive index a hardware image.
void set_render_target(std::int32_t index);

// Test seam: the cache as at process start (every setting unknown).
void reset_presentation_drawing_for_tests();
