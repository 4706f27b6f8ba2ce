// SPDX-License-Identifier: GPL-2.0-or-later
// One presentation pass, run by the toolkit's display callback on the main thread: the
// newest finished frame is taken from the frame slots, its pixels go into the frame
// texture, the texture reaches the window's back buffer (copied as a block when shown at
// its own size, else drawn as a textured rectangle), black bars cover what the frame
// leaves uncovered in full screen, and the back buffer is swapped in.
//
// Only the rows that differ from what the back buffer holds are cleared and drawn (a
// scissor over each band), and where the window system copies a rectangle of the back
// buffer to the window, only the changed rows are shown: at the prompt the countdown is
// ten cells of one row 30 times a second. presentation_damage keeps track of what each
// buffer holds and says what a pass must draw and show; anything not known (after an
// expose, a resize, a mode change, a held-back swap) is drawn and shown whole, and full
// screen with smoothing always is. The pixels shown are those of a whole swap.
//
// The frame texture is kept from pass to pass and refilled in place; the sequence of the
// frame it holds (texture_sequence) lets a pass send only the rows that the producer drew
// again since that frame. A pass with no new frame and nothing owed to the window draws
// nothing, so that a screen waiting for a key costs no drawing. While the program is
// suspended (Pause) the swap is held back, and the first pass after it swaps the drawn
// frame in (swap_skipped).
//
// What a pass leaves for the next lives in presentation_pass; the GL settings it draws
// with are cached by presentation_drawing; the swap and the context's extensions come from
// the window system through window_buffers_x11, the one place for what a window system
// offers beyond GL.
#include "runtime/display/presentation.h"

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>

#include "runtime/common/alert.h"
#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/presentation_damage.h"
#include "runtime/display/presentation_drawing.h"
#include "runtime/display/window_loop.h"
#include "runtime/platform/partial_present_x11.h"
#include "runtime/platform/window_buffers_x11.h"

presentation_state presentation_pass;

namespace {

constexpr std::int32_t software_layer = 0;
constexpr std::int32_t hardware_layer = 1;
constexpr std::int32_t second_hardware_layer = 3;

// A new frame of the shown frame's size is written into the shown frame's texture. Making a
// texture per frame costs the GL driver a fresh allocation, cleared, each time; on a
// software renderer that doubled the cost of every blink of the cursor. Returns false when
// the texture cannot take the frame (another size, padded or mipmapped storage, an error),
// and the caller makes a new one. When the texture holds the frame that the new one was
// made from, only the rows the producer marked as drawn again are sent: a ticking clock or
// a typed letter is a few rows of the frame, not the whole megabyte.
bool refill_frame_texture(const frame_slot& newest) {
    hardware_image* image = hardware_image_at(presentation_pass.frame_texture);
    if (image == nullptr || image->texture == 0 || image->upload_kind != upload_exact ||
        image->width != newest.width || image->height != newest.height) {
        return false;
    }
    bind_texture_for_upload(presentation_pass.frame_texture);
    clear_gl_errors();
    const bool changes_known =
        newest.base_sequence != 0 && newest.base_sequence == presentation_pass.texture_sequence &&
        newest.changed_rows.size() == static_cast<std::size_t>(image->height);
    if (!changes_known) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, GL_BGRA,
                        GL_UNSIGNED_BYTE, newest.pixels);
    } else {
        const auto width = static_cast<std::size_t>(image->width);
        std::int32_t y = 0;
        while (y < image->height) {
            if (newest.changed_rows[static_cast<std::size_t>(y)] == 0) {
                ++y;
                continue;
            }
            std::int32_t end = y;
            while (end < image->height && newest.changed_rows[static_cast<std::size_t>(end)] != 0) {
                ++end;
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, image->width, end - y, GL_BGRA,
                            GL_UNSIGNED_BYTE, newest.pixels + static_cast<std::size_t>(y) * width);
            y = end;
        }
    }
    const bool uploaded = glGetError() == GL_NO_ERROR;
    presentation_pass.texture_sequence = uploaded ? newest.sequence.load() : 0;
    return uploaded;
}

// Whether block transfers between framebuffers exist; asked once, as GLEW's answer holds for
// the context's life.
bool blit_available() {
    if (presentation_pass.blit_available == -1) {
        presentation_pass.blit_available =
            fbo_supported.load() != 0 && context_has_extension("GL_EXT_framebuffer_blit") ? 1 : 0;
    }
    return presentation_pass.blit_available == 1;
}

// A frame shown at its own size, unblended, is copied into the window as a block transfer
// from a framebuffer holding its texture. Drawn as a textured rectangle it would run the
// rasteriser's texturing for every pixel of the window, which on a software renderer is
// the bulk of what showing a frame costs; the copy gives the same pixels. Returns false
// when the copy is not possible and the frame must be drawn as a rectangle.
bool copy_frame_to_window(hardware_image& image, const frame_slot& newest) {
    if (presentation_pass.framebuffer_refused || !blit_available() || image.texture == 0 ||
        image.upload_kind == upload_mipmaps || dest_rect.scale_x != 1.0f ||
        dest_rect.scale_y != 1.0f || dest_rect.scaled_width != newest.width ||
        dest_rect.scaled_height != newest.height) {
        return false;
    }
    flush_triangles();
    if (image.framebuffer == 0) {
        GLuint framebuffer = 0;
        glGenFramebuffersEXT(1, &framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  image.texture, 0);
        GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
            glDeleteFramebuffersEXT(1, &framebuffer);
            presentation_pass.framebuffer_refused = true;
            return false;
        }
        image.framebuffer = framebuffer;
    }
    // The frame's rows run downwards from the window's top, GL's rows upwards from its
    // bottom: the copy turns the frame over.
    std::int32_t top = window_state.height - dest_rect.y1;
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, image.framebuffer);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
    glBlitFramebufferEXT(0, 0, newest.width, newest.height, dest_rect.x1, top,
                         dest_rect.x1 + newest.width, top - newest.height, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return true;
}

// Brings the frame texture up to the newest frame (a new frame only) and returns its image,
// nullptr when there is none.
hardware_image* prepare_frame_texture(const frame_slot& newest, bool new_frame) {
    if (presentation_pass.frame_texture != 0 && new_frame && !refill_frame_texture(newest)) {
        free_hardware_img(presentation_pass.frame_texture);
        presentation_pass.frame_texture = 0;
    }
    if (presentation_pass.frame_texture == 0) {
        presentation_pass.frame_texture =
            create_hardware_image(newest.width, newest.height, newest.pixels, 0);
        presentation_pass.texture_sequence = newest.sequence.load();
    }
    if (presentation_pass.frame_texture == 0) {
        show_alert("Invalid software_screen_hardware_frame!!");
        return nullptr;
    }
    hardware_image* image = hardware_image_at(presentation_pass.frame_texture);
    if (image == nullptr) {
        show_alert("Invalid software_screen_hardware_frame!");
    }
    return image;
}

void draw_software_layer(std::int32_t position, hardware_image& image, const frame_slot& newest) {
    if (position == 1 && copy_frame_to_window(image, newest)) {
        return;
    }
    draw_textured_rect(0, 0, newest.width - 1, newest.height - 1, presentation_pass.frame_texture,
                       0, 0, 0, image.width - 1, image.height - 1, position > 1,
                       dest_rect.smooth != 0);
    flush_triangles();
}

void draw_bars() {
    if (dest_rect.bars == 0) {
        return;
    }
    if (presentation_pass.bar_texture == 0) {
        std::uint32_t black = 0xFF000000u;
        presentation_pass.bar_texture = create_hardware_image(1, 1, &black, 0);
    }
    std::int32_t ww = window_state.width;
    std::int32_t wh = window_state.height;
    if (dest_rect.bars == 1) {
        draw_image_in_window(0, 0, dest_rect.x1 - 1, wh - 1, presentation_pass.bar_texture, false);
        draw_image_in_window(dest_rect.x2 + 1, 0, ww - 1, wh - 1, presentation_pass.bar_texture,
                             false);
    } else {
        draw_image_in_window(0, 0, ww - 1, dest_rect.y1 - 1, presentation_pass.bar_texture, false);
        draw_image_in_window(0, dest_rect.y2 + 1, ww - 1, wh - 1, presentation_pass.bar_texture,
                             false);
    }
    flush_triangles();
}

// The window must be drawn again although no new frame exists: it was uncovered, its size
// or mode changes, a swap was held back while the program was suspended, or the server
// refused a rectangle copy.
bool redraw_owed() {
    return (presentation_pass.swap_skipped && (suspended.load() & 1) == 0) ||
           window_exposed.load() != 0 || fullscreen_request != -1 ||
           window_state.redraw_requested != 0 || rectangle_copy_failed();
}

// The window's size, its mode or its content changed behind the presentation's back: what
// either buffer holds is not known any longer.
bool window_changed() {
    return window_exposed.load() != 0 || fullscreen_request != -1 ||
           window_state.redraw_requested != 0;
}

frame_change frame_change_of(const frame_slot& slot) {
    const bool marked = slot.changed_rows.size() == static_cast<std::size_t>(slot.height);
    return frame_change{slot.sequence.load(), slot.base_sequence,
                        marked ? slot.changed_rows.data() : nullptr, slot.height};
}

// A rectangle copied out of the back buffer leaves it as it was, so that the next frame is
// drawn over a known one; failing that, a driver that tells the back buffer's age after a
// swap; failing that, whole swaps.
present_method present_method_offered() {
    if (rectangle_present_offered()) {
        return present_method::copy_rectangles;
    }
    return buffer_age_offered() ? present_method::buffer_age : present_method::whole_swap;
}

damage_rows whole_window_rows(const damage_rows& rows) {
    if (!rows.whole && rows.count == 0) {
        return rows;
    }
    damage_rows whole{};
    whole.whole = true;
    return whole;
}

// Frame rows as window rows, top-down, where the frame is placed.
row_band window_band(row_band frame_rows) {
    return window_rows(frame_rows, dest_rect.y1, dest_rect.scale_y, window_state.height);
}

// Whether the frame, drawn first and unblended, and the bars beside it cover every pixel
// of the window: a band drawn again then needs no clearing first, which on a software
// renderer is a pass over the band of its own.
bool frame_covers_window() {
    const bool bars_cover_the_rest =
        dest_rect.bars != 0 ||
        (dest_rect.x1 == 0 && dest_rect.y1 == 0 && dest_rect.scaled_width == window_state.width &&
         dest_rect.scaled_height == window_state.height);
    return bars_cover_the_rest && layer_order[software_layer] == 1;
}

// Clears (when asked) and draws every layer; a scissor, when set, limits all of it to its
// rows.
void draw_window_rows(hardware_image* image, const frame_slot& slot, bool clear) {
    if (clear) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    for (std::int32_t position = 1; position <= 4; ++position) {
        if (layer_order[software_layer] == position && image != nullptr) {
            draw_software_layer(position, *image, slot);
        }
        if (layer_order[hardware_layer] == position ||
            layer_order[second_hardware_layer] == position) {
            // Hardware graphics commands would run here; this program queues none.
            flush_triangles();
        }
    }
    // Position 5: black over whatever the frame leaves uncovered.
    draw_bars();
}

// Brings what the plan says to the window: the whole back buffer, or one rectangle over
// all the changed rows. Each copy is a picture of its own on the server, and another
// client (a screen recorder) could read the window between two of them: a frame showing
// the blink of one row and not yet the cursor of another. The rows between are few
// bytes to send next to a frame's worth of whole swaps.
void present_rows(const present_plan& plan) {
    if (plan.swap) {
        swap_window_buffers();
        return;
    }
    if (plan.present.count == 0) {
        return;
    }
    const row_band first = window_band(plan.present.bands[0]);
    const row_band last = window_band(plan.present.bands[plan.present.count - 1]);
    present_rectangle(0, window_state.height - last.end, window_state.width,
                      last.end - first.first);
}

}  // namespace

bool presentation_due() {
    for (const frame_slot& slot : frame_slots) {
        if (slot.state.load() == slot_ready) {
            return true;
        }
    }
    return redraw_owed();
}

void present_frame() {
    if (presentation_pass.busy != 0) {
        return;
    }
    presentation_pass.busy = 1;
    bool new_frame = false;
    std::int32_t newest = take_newest_frame(&new_frame);
    if (newest == -1) {
        presentation_pass.busy = 0;
        return;
    }
    // A production that found nothing changed still advances last_produced. Redrawing the
    // shown frame for it would only serve hardware layers drawn over the frame, and this
    // program queues none: drawing and swapping the same frame 30 times a second would keep
    // a core busy while a screen waits for a key. So only a new frame or a window change
    // draws.
    std::int64_t produced = last_produced.load();
    // The expose report is taken in one step, not read and later cleared: the window hook
    // may report another at any moment, and one arriving in between would be lost, leaving
    // the uncovered part of the window as the server filled it while only changed rows are
    // brought to the window from then on.
    const bool exposed = window_exposed.exchange(0) != 0;
    // A rectangle copy that failed (the window changed size between the plan and the copy,
    // which no question asked of the server beforehand can rule out) left the window as it
    // was: what it and the back buffer hold is not known, and the window is presented
    // whole.
    const bool copy_failed = take_rectangle_copy_failure();
    bool owed = exposed || copy_failed || redraw_owed();
    if (exposed || copy_failed || window_changed()) {
        forget_buffers(presentation_damage);
    }
    if (!new_frame && !owed) {
        presentation_pass.busy = 0;
        return;
    }
    const frame_slot& slot = frame_slots[newest];
    window_state.redraw_requested = 0;
    apply_window_sizing(slot.width, slot.height);
    dest_rect = place_frame(slot.width, slot.height, window_state.width, window_state.height,
                            fullscreen_mode, smooth_scaling);

    set_render_target(0);
    hardware_image* image = prepare_frame_texture(slot, new_frame);
    const frame_change change = frame_change_of(slot);
    const present_method method = present_method_offered();
    const std::int32_t age = method == present_method::buffer_age ? back_buffer_age() : 0;
    present_plan plan = plan_present(presentation_damage, change, method, age);
    if (dest_rect.smooth != 0) {
        // A smoothed row blends its neighbours: the whole picture rather than a wider band.
        plan.draw = whole_window_rows(plan.draw);
        plan.present = whole_window_rows(plan.present);
        plan.swap = plan.present.whole;
    }
    if (plan.draw.whole) {
        draw_window_rows(image, slot, true);
    } else {
        const bool clear = !frame_covers_window();
        for (std::int32_t i = 0; i < plan.draw.count; ++i) {
            const row_band rows = window_band(plan.draw.bands[i]);
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, window_state.height - rows.end, window_state.width, rows.end - rows.first);
            draw_window_rows(image, slot, clear);
            glDisable(GL_SCISSOR_TEST);
        }
    }

    last_presented = produced;
    presentation_pass.swap_skipped = (suspended.load() & 1) != 0;
    if (!presentation_pass.swap_skipped) {
        present_rows(plan);
    }
    note_present(presentation_damage, change, plan, !presentation_pass.swap_skipped);
    presentation_pass.busy = 0;
}

void reset_presentation_for_tests() {
    presentation_pass = presentation_state{};
}
