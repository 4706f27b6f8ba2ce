// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/presentation.h"

#include <GL/glew.h>
// GLEW first: it must see the GL headers before anything else includes them.
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/common/alert.h"
#include "runtime/common/indexed_list.h"
#include "runtime/core/errors.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/frame_producer.h"
#include "runtime/display/window_loop.h"

namespace {

constexpr std::int32_t software_layer = 0;
constexpr std::int32_t hardware_layer = 1;
constexpr std::int32_t second_hardware_layer = 3;

constexpr std::int32_t defer_upload = 1;
constexpr std::int32_t copy_pixels = 2;

constexpr std::int32_t mode_forget = 0;
constexpr std::int32_t mode_2d = 1;
constexpr std::int32_t mode_3d = 2;
constexpr std::int32_t mode_reset = 3;

std::int32_t frame_texture = 0;
// The sequence of the frame the frame texture holds, 0 when not known.
std::int64_t texture_sequence = 0;
std::int32_t bar_texture = 0;
std::int32_t busy = 0;
// The window holds an older picture than the frame last drawn: the swap was skipped while
// the program was suspended, so the first pass after the suspension must swap it in.
bool swap_skipped = false;

// GL state caches; -1 means unknown, so the next request applies the setting.
std::int32_t current_mode = -1;
std::int32_t current_target = -1;
std::int32_t bound_image = -1;
std::int32_t blend_cache = -1;
std::int32_t depth_cache = -1;
std::int32_t cull_cache = -1;

hardware_image* image_record_of(std::int32_t index) {
    if (index <= 0) {
        return nullptr;
    }
    return static_cast<hardware_image*>(
        list_get(hardware_image_list, static_cast<std::uint32_t>(index)));
}

void clear_gl_errors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Uploads pixels into the bound texture, falling back to padded and then to mipmapped
// storage for drivers that refuse the exact size.
void upload_texture(hardware_image& image, const std::uint32_t* pixels) {
    clear_gl_errors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels);
    if (glGetError() == GL_NO_ERROR) {
        return;
    }
    std::int32_t padded_width = 0;
    std::int32_t padded_height = 0;
    const std::uint32_t* padded =
        pad_to_power_of_two(pixels, image.width, image.height, &padded_width, &padded_height);
    if (padded != nullptr) {
        clear_gl_errors();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, padded_width, padded_height, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, padded);
        if (glGetError() == GL_NO_ERROR) {
            image.upload_kind = upload_padded;
            image.padded_width = padded_width;
            image.padded_height = padded_height;
            return;
        }
    }
    clear_gl_errors();
    GLint result = gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.width, image.height, GL_BGRA,
                                     GL_UNSIGNED_BYTE, pixels);
    image.upload_kind = upload_mipmaps;
    image.padded_width = image.width;
    image.padded_height = image.height;
    if (result != 0) {
        show_alert("gluBuild2DMipmaps failed");
        show_alert_number(static_cast<std::int32_t>(glGetError()));
    }
}

void set_blend(std::int32_t blend) {
    if (blend_cache == blend) {
        return;
    }
    flush_triangles();
    if (blend != 0) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    blend_cache = blend;
}

void set_depth_and_cull_off() {
    if (depth_cache != 0) {
        flush_triangles();
        glDisable(GL_DEPTH_TEST);
        glAlphaFunc(GL_ALWAYS, 0);
        depth_cache = 0;
    }
    if (cull_cache != 0) {
        flush_triangles();
        glDisable(GL_CULL_FACE);
        cull_cache = 0;
    }
}

// Binds the image's texture (uploading a deferred one first) and applies its filters and
// wrapping when they differ from what it last had.
void bind_image(std::int32_t index, hardware_image& image, bool smooth) {
    if (bound_image != index) {
        flush_triangles();
        if (image.texture == 0) {
            GLuint texture = 0;
            glGenTextures(1, &texture);
            image.texture = texture;
            glBindTexture(GL_TEXTURE_2D, texture);
            upload_texture(image, image.pending_pixels);
            std::free(image.pending_pixels);
            image.pending_pixels = nullptr;
        } else {
            glBindTexture(GL_TEXTURE_2D, image.texture);
        }
        bound_image = index;
    }
    std::int32_t filter = smooth || image.upload_kind == upload_mipmaps ? GL_LINEAR : GL_NEAREST;
    if (image.mag_filter != filter || image.min_filter != filter) {
        flush_triangles();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        image.mag_filter = filter;
        image.min_filter = filter;
    }
    if (image.wrap != GL_CLAMP_TO_EDGE) {
        flush_triangles();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        image.wrap = GL_CLAMP_TO_EDGE;
    }
}

// Queues the whole of image over a rectangle given in window pixels.
void draw_in_window(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::int32_t index, bool blend) {
    hardware_image* image = image_record_of(index);
    if (image == nullptr) {
        return;
    }
    set_render_target(0);
    set_render_mode(mode_2d);
    bind_image(index, *image, false);
    set_blend(blend ? 1 : 0);
    set_depth_and_cull_off();
    std::int32_t tw = image->upload_kind != upload_exact ? image->padded_width : image->width;
    std::int32_t th = image->upload_kind != upload_exact ? image->padded_height : image->height;
    queue_quad(x1, y1, x2, y2, texture_coordinates(0, image->width - 1, tw),
               texture_coordinates(0, image->height - 1, th));
}

// A new frame of the shown frame's size is written into the shown frame's texture. Making a
// texture per frame costs the GL driver a fresh allocation, cleared, each time; on a
// software renderer that doubled the cost of every blink of the cursor. Returns false when
// the texture cannot take the frame (another size, padded or mipmapped storage, an error),
// and the caller makes a new one. When the texture holds the frame that the new one was
// made from, only the rows the producer marked as drawn again are sent: a ticking clock or
// a typed letter is a few rows of the frame, not the whole megabyte.
bool refill_frame_texture(const frame_slot& newest) {
    hardware_image* image = image_record_of(frame_texture);
    if (image == nullptr || image->texture == 0 || image->upload_kind != upload_exact ||
        image->width != newest.width || image->height != newest.height) {
        return false;
    }
    flush_triangles();
    glBindTexture(GL_TEXTURE_2D, image->texture);
    bound_image = frame_texture;
    clear_gl_errors();
    const bool changes_known =
        newest.base_sequence != 0 && newest.base_sequence == texture_sequence &&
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
    texture_sequence = uploaded ? newest.sequence.load() : 0;
    return uploaded;
}

// Whether block transfers between framebuffers exist; asked once, as GLEW's answer holds for
// the context's life.
bool blit_available() {
    static const bool available =
        fbo_supported.load() != 0 && glewIsSupported("GL_EXT_framebuffer_blit") != 0;
    return available;
}

// A frame shown at its own size, unblended, is copied into the window as a block transfer
// from a framebuffer holding its texture. Drawn as a textured rectangle it would run the
// rasteriser's texturing for every pixel of the window, which on a software renderer is
// the bulk of what showing a frame costs; the copy gives the same pixels. Returns false
// when the copy is not possible and the frame must be drawn as a rectangle.
bool copy_frame_to_window(hardware_image& image, const frame_slot& newest) {
    static bool framebuffer_refused = false;
    if (framebuffer_refused || !blit_available() || image.texture == 0 ||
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
            framebuffer_refused = true;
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

void draw_software_layer(std::int32_t position, const frame_slot& newest, bool new_frame) {
    if (frame_texture != 0 && new_frame && !refill_frame_texture(newest)) {
        free_hardware_img(frame_texture);
        frame_texture = 0;
    }
    if (frame_texture == 0) {
        frame_texture = create_hardware_image(newest.width, newest.height, newest.pixels, 0);
        texture_sequence = newest.sequence.load();
    }
    if (frame_texture == 0) {
        show_alert("Invalid software_screen_hardware_frame!!");
        return;
    }
    hardware_image* image = image_record_of(frame_texture);
    if (image == nullptr) {
        show_alert("Invalid software_screen_hardware_frame!");
        return;
    }
    if (position == 1 && copy_frame_to_window(*image, newest)) {
        return;
    }
    draw_textured_rect(0, 0, newest.width - 1, newest.height - 1, frame_texture, 0, 0, 0,
                       image->width - 1, image->height - 1, position > 1, dest_rect.smooth != 0);
    flush_triangles();
}

void draw_bars() {
    if (dest_rect.bars == 0) {
        return;
    }
    if (bar_texture == 0) {
        std::uint32_t black = 0xFF000000u;
        bar_texture = create_hardware_image(1, 1, &black, 0);
    }
    std::int32_t ww = window_state.width;
    std::int32_t wh = window_state.height;
    if (dest_rect.bars == 1) {
        draw_in_window(0, 0, dest_rect.x1 - 1, wh - 1, bar_texture, false);
        draw_in_window(dest_rect.x2 + 1, 0, ww - 1, wh - 1, bar_texture, false);
    } else {
        draw_in_window(0, 0, ww - 1, dest_rect.y1 - 1, bar_texture, false);
        draw_in_window(0, dest_rect.y2 + 1, ww - 1, wh - 1, bar_texture, false);
    }
    flush_triangles();
}

// The window must be drawn again although no new frame exists: it was uncovered, its size
// or mode changes, or a swap was held back while the program was suspended.
bool redraw_owed() {
    return (swap_skipped && (suspended.load() & 1) == 0) || window_exposed.load() != 0 ||
           fullscreen_request != -1 || window_state.redraw_requested != 0;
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
    if (busy != 0) {
        return;
    }
    busy = 1;
    bool new_frame = false;
    std::int32_t newest = take_newest_frame(&new_frame);
    if (newest == -1) {
        busy = 0;
        return;
    }
    // A production that found nothing changed still advances last_produced. Redrawing the
    // shown frame for it would only serve hardware layers drawn over the frame, and this
    // program queues none: drawing and swapping the same frame 30 times a second would keep
    // a core busy while a screen waits for a key. So only a new frame or a window change
    // draws.
    std::int64_t produced = last_produced.load();
    bool owed = redraw_owed();
    window_exposed.store(0);
    if (!new_frame && !owed) {
        busy = 0;
        return;
    }
    const frame_slot& slot = frame_slots[newest];
    window_state.redraw_requested = 0;
    apply_window_sizing(slot.width, slot.height);
    dest_rect = place_frame(slot.width, slot.height, window_state.width, window_state.height,
                            fullscreen_mode, smooth_scaling);

    set_render_target(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (std::int32_t position = 1; position <= 4; ++position) {
        if (layer_order[software_layer] == position) {
            draw_software_layer(position, slot, new_frame);
        }
        if (layer_order[hardware_layer] == position ||
            layer_order[second_hardware_layer] == position) {
            // Hardware graphics commands would run here; this program queues none.
            flush_triangles();
        }
    }
    // Position 5: black over whatever the frame leaves uncovered.
    draw_bars();

    last_presented = produced;
    swap_skipped = (suspended.load() & 1) != 0;
    if (!swap_skipped) {
        glutSwapBuffers();
    }
    busy = 0;
}

std::int32_t create_hardware_image(std::int32_t width, std::int32_t height, std::uint32_t* pixels,
                                   std::int32_t flags) {
    auto index = static_cast<std::int32_t>(list_add(hardware_image_list));
    hardware_image* image = image_record_of(index);
    if (image == nullptr) {
        return index;
    }
    *image = hardware_image{};
    image->width = width;
    image->height = height;
    image->reserved_3 = 0;
    image->reserved_4 = 1;
    image->usable = 1;
    image->mag_filter = -1;
    image->min_filter = -1;
    image->wrap = -1;
    image->upload_kind = upload_exact;
    if ((flags & defer_upload) != 0) {
        if ((flags & copy_pixels) != 0) {
            std::size_t bytes = sizeof(std::uint32_t) * static_cast<std::size_t>(width) *
                                static_cast<std::size_t>(height);
            auto* copy = static_cast<std::uint32_t*>(std::malloc(bytes));
            if (copy != nullptr) {
                std::memcpy(copy, pixels, bytes);
            }
            image->pending_pixels = copy;
        } else {
            image->pending_pixels = pixels;
        }
        return index;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    image->texture = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    upload_texture(*image, pixels);
    bound_image = -1;
    return index;
}

void free_hardware_img(std::int32_t index) {
    hardware_image* image = image_record_of(index);
    if (image == nullptr) {
        show_alert("free_hardware_img: image does not exist");
        return;
    }
    if (image->framebuffer != 0 && fbo_supported.load() != 0) {
        GLuint framebuffer = image->framebuffer;
        glDeleteFramebuffersEXT(1, &framebuffer);
    }
    if (image->depth_texture != 0) {
        GLuint depth = image->depth_texture;
        glDeleteTextures(1, &depth);
    }
    if (image->texture != 0) {
        GLuint texture = image->texture;
        glDeleteTextures(1, &texture);
    }
    std::free(image->pending_pixels);
    image->pending_pixels = nullptr;
    if (bound_image == index) {
        bound_image = -1;
    }
    list_remove(hardware_image_list, static_cast<std::uint32_t>(index));
}

void draw_textured_rect(std::int32_t dx1, std::int32_t dy1, std::int32_t dx2, std::int32_t dy2,
                        std::int32_t image_index, std::int32_t target, std::int32_t sx1,
                        std::int32_t sy1, std::int32_t sx2, std::int32_t sy2, bool blend,
                        bool smooth) {
    if (target < 0) {
        target = 0;
    }
    if (dx2 < dx1) {
        std::swap(dx1, dx2);
        std::swap(sx1, sx2);
    }
    if (dy2 < dy1) {
        std::swap(dy1, dy2);
        std::swap(sy1, sy2);
    }
    hardware_image* image = image_record_of(image_index);
    if (image == nullptr) {
        return;
    }
    set_render_target(target);
    set_render_mode(mode_2d);
    if (target == 0) {
        window_rect rect = frame_to_window(dest_rect, dx1, dy1, dx2, dy2);
        dx1 = rect.x1;
        dy1 = rect.y1;
        dx2 = rect.x2;
        dy2 = rect.y2;
    }
    bind_image(image_index, *image, smooth);
    set_blend(blend ? 1 : 0);
    set_depth_and_cull_off();
    std::int32_t tw = image->upload_kind != upload_exact ? image->padded_width : image->width;
    std::int32_t th = image->upload_kind != upload_exact ? image->padded_height : image->height;
    queue_quad(dx1, dy1, dx2, dy2, texture_coordinates(sx1, sx2, tw),
               texture_coordinates(sy1, sy2, th));
}

void flush_triangles() {
    if (triangles.vertex_count == 0) {
        return;
    }
    GLint components = triangles.vertex_count == triangles.texture_count ? 2 : 3;
    glVertexPointer(components, GL_FLOAT, 0, triangles.vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, triangles.texture_coords);
    glDrawArrays(GL_TRIANGLES, 0, triangles.vertex_count / components);
    triangles.vertex_count = 0;
    triangles.texture_count = 0;
}

void set_render_mode(std::int32_t mode) {
    if (mode == current_mode) {
        return;
    }
    flush_triangles();
    if (mode == mode_forget) {
        current_mode = mode_forget;
        return;
    }
    if (mode == mode_reset) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDepthMask(GL_TRUE);
        glFrontFace(GL_CCW);
        glCullFace(GL_BACK);
        glDisable(GL_CULL_FACE);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glAlphaFunc(GL_ALWAYS, 0);
        if (fbo_supported.load() != 0) {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        current_target = -1;
        bound_image = -1;
        blend_cache = -1;
        depth_cache = -1;
        cull_cache = -1;
        current_mode = mode_forget;
        return;
    }
    std::int32_t previous = current_mode;
    bool common_setup =
        !(mode == mode_2d && previous == mode_3d) && !(mode == mode_3d && previous == mode_2d);
    if (common_setup) {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        if (fbo_supported.load() != 0) {
            glBlendFuncSeparateEXT(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        blend_cache = 1;
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glCullFace(GL_BACK);
    }
    hardware_image* target = image_record_of(current_target);
    if (mode == mode_2d) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (current_target <= 0 || target == nullptr) {
            std::int32_t ww = window_state.width;
            std::int32_t wh = window_state.height;
            glOrtho(0, ww, 0, wh, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            // Window pixels with the origin at the top-left, as the frame's rows run.
            glScalef(1, -1, 1);
            glTranslatef(0, static_cast<GLfloat>(-wh), 0);
            glViewport(0, 0, ww, wh);
        } else {
            gluOrtho2D(0, target->width, 0, target->height);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glViewport(0, 0, target->width, target->height);
        }
    } else {
        // Perspective drawing belongs to facilities this runtime does not carry.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    current_mode = mode;
}

void set_render_target(std::int32_t index) {
    if (index == current_target) {
        return;
    }
    flush_triangles();
    if (index <= 0) {
        if (fbo_supported.load() != 0) {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        }
        current_target = 0;
    } else {
        hardware_image* image = image_record_of(index);
        if (image == nullptr || fbo_supported.load() == 0) {
            return;
        }
        if (image->framebuffer == 0) {
            if (image->texture == 0) {
                bind_image(index, *image, false);
            }
            GLuint framebuffer = 0;
            glGenFramebuffersEXT(1, &framebuffer);
            image->framebuffer = framebuffer;
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                      image->texture, 0);
        } else {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, image->framebuffer);
        }
        current_target = index;
    }
    current_mode = mode_forget;
}
