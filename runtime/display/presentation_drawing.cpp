// SPDX-License-Identifier: GPL-2.0-or-later
// Hardware images are drawn as textured triangles queued in one batch and drawn together,
// since a draw call costs far more than the triangles it carries. Every GL setting a draw
// needs (target, projection, bound texture, blending, depth and culling) goes through the
// cache in gl_cache: a setting that already holds is skipped, and one that changes first
// draws the triangles queued under the old one. Anything that changes GL state behind the
// cache's back sets the entry to -1 (unknown), so that the next request applies it.
#include "runtime/display/presentation_drawing.h"

#include <GL/glew.h>
// GLEW first: it must see the GL headers before anything else includes them.
#include <GL/glu.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/common/alert.h"
#include "runtime/common/indexed_list.h"
#include "runtime/core/run_flags.h"
#include "runtime/display/presentation.h"
#include "runtime/display/window_loop.h"

// The one record of applied GL settings that every function here consults and updates; an entry
// set to -1 makes the next request apply that setting, after drawing the batch.
gl_state_cache gl_cache;

namespace {

// Flag bits for create_hardware_image: defer_upload keeps the pixels until the first bind, and
// copy_pixels makes that kept buffer a private copy.
constexpr std::int32_t defer_upload = 1;
constexpr std::int32_t copy_pixels = 2;

// Values of set_render_mode: mode_forget only marks the projection as unknown, and mode_reset puts
// the fixed-function state back to defaults and marks every cache entry unknown.
constexpr std::int32_t mode_forget = 0;
constexpr std::int32_t mode_2d = 1;
constexpr std::int32_t mode_3d = 2;
constexpr std::int32_t mode_reset = 3;

// Uploads pixels into the bound texture, falling back to padded and then to mipmapped
// storage for drivers that refuse the exact size.
void upload_texture(hardware_image& image, const std::uint32_t* pixels) {
    // Errors left by earlier calls are discarded so that the check below sees only this upload's
    // result.
    clear_gl_errors();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels);
    if (glGetError() == GL_NO_ERROR) {
        return;
    }
    // Second try: the pixels are copied into a power-of-two buffer. Drawing then uses padded_width
    // and padded_height to turn texel positions into coordinates.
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
    // Last try: gluBuild2DMipmaps. The padded sizes are set to the image's own, and bind_image
    // always filters such a texture linearly.
    clear_gl_errors();
    GLint result = gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.width, image.height, GL_BGRA,
                                     GL_UNSIGNED_BYTE, pixels);
    image.upload_kind = upload_mipmaps;
    image.padded_width = image.width;
    image.padded_height = image.height;
    // A non-zero result is a failure; the alerts show the message and then the GL error recorded
    // after the call.
    if (result != 0) {
        show_alert("gluBuild2DMipmaps failed");
        show_alert_number(static_cast<std::int32_t>(glGetError()));
    }
}

// A request that matches blend_cache costs nothing. A change first draws the queued triangles,
// because they were queued under the old setting.
void set_blend(std::int32_t blend) {
    if (gl_cache.blend_cache == blend) {
        return;
    }
    flush_triangles();
    if (blend != 0) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    gl_cache.blend_cache = blend;
}

// Every draw here wants depth testing and culling off. An entry of -1 (unknown) also differs from
// 0, so after a reset the first draw turns both off explicitly, with the alpha test passing
// everything.
void set_depth_and_cull_off() {
    if (gl_cache.depth_cache != 0) {
        flush_triangles();
        glDisable(GL_DEPTH_TEST);
        glAlphaFunc(GL_ALWAYS, 0);
        gl_cache.depth_cache = 0;
    }
    if (gl_cache.cull_cache != 0) {
        flush_triangles();
        glDisable(GL_CULL_FACE);
        gl_cache.cull_cache = 0;
    }
}

// Binds the image's texture (uploading a deferred one first) and applies its filters and
// wrapping when they differ from what it last had.
void bind_image(std::int32_t index, hardware_image& image, bool smooth) {
    // Binding another texture would change the texture of triangles already queued, so the batch
    // is drawn first.
    if (gl_cache.bound_image != index) {
        flush_triangles();
        // Texture 0 marks a deferred upload: the texture is made on first bind, then the kept
        // pixels are uploaded and released with std::free. Without copy_pixels that buffer is the
        // caller's, so the image takes over its ownership.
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
        gl_cache.bound_image = index;
    }
    // Mipmapped textures are always filtered linearly; others use nearest unless smooth is asked
    // for. The image's filter fields start at -1, so the first bind always sets both.
    std::int32_t filter = smooth || image.upload_kind == upload_mipmaps ? GL_LINEAR : GL_NEAREST;
    if (image.mag_filter != filter || image.min_filter != filter) {
        flush_triangles();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        image.mag_filter = filter;
        image.min_filter = filter;
    }
    // Clamping keeps filtered samples at an edge from taking texels from the opposite side of the
    // texture.
    if (image.wrap != GL_CLAMP_TO_EDGE) {
        flush_triangles();
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        image.wrap = GL_CLAMP_TO_EDGE;
    }
}

}  // namespace

// Index 0 (the window) and -1 (the cache's unknown) are no image, so both give nullptr without
// touching the list.
hardware_image* hardware_image_at(std::int32_t index) {
    if (index <= 0) {
        return nullptr;
    }
    return static_cast<hardware_image*>(
        list_get(hardware_image_list, static_cast<std::uint32_t>(index)));
}

// glGetError reports one recorded error per call, so it is called until it reports none.
void clear_gl_errors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The batch is drawn before the bind because queued triangles use whatever texture is bound.
// Recording index keeps the cache true, so a later draw of this image skips its bind.
void bind_texture_for_upload(std::int32_t index) {
    hardware_image* image = hardware_image_at(index);
    if (image == nullptr) {
        return;
    }
    flush_triangles();
    glBindTexture(GL_TEXTURE_2D, image->texture);
    gl_cache.bound_image = index;
}

// Coordinates are already window pixels, so there is no frame_to_window step here, and the target
// is always the window.
void draw_image_in_window(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::int32_t index, bool blend) {
    hardware_image* image = hardware_image_at(index);
    if (image == nullptr) {
        return;
    }
    // The target comes before the mode because set_render_target marks the mode unknown; the
    // projection set next is then the one for the new target.
    set_render_target(0);
    set_render_mode(mode_2d);
    bind_image(index, *image, false);
    set_blend(blend ? 1 : 0);
    set_depth_and_cull_off();
    // Coordinates are fractions of the stored texture size. For an image 100 wide padded to 128, u
    // runs from 0.01/128 to 99.99/128, so the padding is never drawn.
    std::int32_t tw = image->upload_kind != upload_exact ? image->padded_width : image->width;
    std::int32_t th = image->upload_kind != upload_exact ? image->padded_height : image->height;
    queue_quad(x1, y1, x2, y2, texture_coordinates(0, image->width - 1, tw),
               texture_coordinates(0, image->height - 1, th));
}

std::int32_t create_hardware_image(std::int32_t width, std::int32_t height, std::uint32_t* pixels,
                                   std::int32_t flags) {
    // If the new record cannot be read, the index is still returned, but with no image set up
    // behind it.
    auto index = static_cast<std::int32_t>(list_add(hardware_image_list));
    hardware_image* image = hardware_image_at(index);
    if (image == nullptr) {
        return index;
    }
    *image = hardware_image{};
    image->width = width;
    image->height = height;
    image->reserved_3 = 0;
    image->reserved_4 = 1;
    image->usable = 1;
    // Filters and wrapping start at -1 so that the first bind_image applies them.
    image->mag_filter = -1;
    image->min_filter = -1;
    image->wrap = -1;
    image->upload_kind = upload_exact;
    if ((flags & defer_upload) != 0) {
        // With copy_pixels the caller keeps its buffer. If the copy cannot be allocated,
        // pending_pixels is nullptr and the later upload is given nullptr.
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
    // The texture was bound behind the cache's back, so the entry is marked unknown and the next
    // draw binds its own image again.
    gl_cache.bound_image = -1;
    return index;
}

void free_hardware_img(std::int32_t index) {
    hardware_image* image = hardware_image_at(index);
    if (image == nullptr) {
        show_alert("free_hardware_img: image does not exist");
        return;
    }
    // set_render_target creates a framebuffer only when framebuffer objects are supported, so it
    // is deleted only then.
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
    // Clearing the entry means a later image given the same index is bound again rather than
    // skipped.
    if (gl_cache.bound_image == index) {
        gl_cache.bound_image = -1;
    }
    list_remove(hardware_image_list, static_cast<std::uint32_t>(index));
}

void draw_textured_rect(std::int32_t dx1, std::int32_t dy1, std::int32_t dx2, std::int32_t dy2,
                        std::int32_t image_index, std::int32_t target, std::int32_t sx1,
                        std::int32_t sy1, std::int32_t sx2, std::int32_t sy2, bool blend,
                        bool smooth) {
    // A negative target means the window, as 0 does.
    if (target < 0) {
        target = 0;
    }
    // Ordering each axis swaps the source ends too, so a rectangle given right to left draws its
    // source mirrored; texture_coordinates handles s1 greater than s2.
    if (dx2 < dx1) {
        std::swap(dx1, dx2);
        std::swap(sx1, sx2);
    }
    if (dy2 < dy1) {
        std::swap(dy1, dy2);
        std::swap(sy1, sy2);
    }
    hardware_image* image = hardware_image_at(image_index);
    if (image == nullptr) {
        return;
    }
    set_render_target(target);
    set_render_mode(mode_2d);
    // Only the window target places and scales the rectangle; an image target takes it in its own
    // pixels.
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

// When the vertex and texture float counts match, positions are two floats per vertex. queue_quad
// writes 12 of each, so one quad draws 12 / 2 = 6 vertices, which is two triangles.
void flush_triangles() {
    if (triangles.vertex_count == 0) {
        return;
    }
    GLint components = triangles.vertex_count == triangles.texture_count ? 2 : 3;
    glVertexPointer(components, GL_FLOAT, 0, triangles.vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, triangles.texture_coords);
    glDrawArrays(GL_TRIANGLES, 0, triangles.vertex_count / components);
    // The arrays are kept; only the counts go back to 0, so the next quad writes from their start.
    triangles.vertex_count = 0;
    triangles.texture_count = 0;
}

// A request for the mode already applied is free. Any change first draws the batch, whose
// triangles used the old projection.
void set_render_mode(std::int32_t mode) {
    if (mode == gl_cache.current_mode) {
        return;
    }
    flush_triangles();
    // Forgetting applies nothing; it only makes the next 2D or 3D request apply its projection
    // again.
    if (mode == mode_forget) {
        gl_cache.current_mode = mode_forget;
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
        gl_cache.current_target = -1;
        gl_cache.bound_image = -1;
        gl_cache.blend_cache = -1;
        gl_cache.depth_cache = -1;
        gl_cache.cull_cache = -1;
        gl_cache.current_mode = mode_forget;
        return;
    }
    // Between 2D and 3D the shared set-up already holds, so only the projection changes. From
    // forget, reset or unknown, everything is applied.
    std::int32_t previous = gl_cache.current_mode;
    bool common_setup =
        !(mode == mode_2d && previous == mode_3d) && !(mode == mode_3d && previous == mode_2d);
    if (common_setup) {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        // With framebuffer objects, alpha is summed (GL_ONE, GL_ONE) while colour blends by source
        // alpha.
        if (fbo_supported.load() != 0) {
            glBlendFuncSeparateEXT(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        // This matches the glEnable above, so a following set_blend(1) is skipped.
        gl_cache.blend_cache = 1;
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glCullFace(GL_BACK);
    }
    // The projection follows the target: the window's size for the window, or the image's size for
    // an image.
    hardware_image* target = hardware_image_at(gl_cache.current_target);
    if (mode == mode_2d) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (gl_cache.current_target <= 0 || target == nullptr) {
            std::int32_t ww = window_state.width;
            std::int32_t wh = window_state.height;
            glOrtho(0, ww, 0, wh, -1, 1);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            // Window pixels with the origin at the top-left, as the frame's rows run.
            glScalef(1, -1, 1);
            // The translate applies first and then the flip, so y becomes wh - y: frame row 0
            // lands at the window's top and row wh at its bottom.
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
    gl_cache.current_mode = mode;
}

// Changing target first draws the batch into the old target.
void set_render_target(std::int32_t index) {
    if (index == gl_cache.current_target) {
        return;
    }
    flush_triangles();
    if (index <= 0) {
        if (fbo_supported.load() != 0) {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        }
        gl_cache.current_target = 0;
    } else {
        hardware_image* image = hardware_image_at(index);
        // Without framebuffer support or a live image, the call returns with the cache unchanged,
        // so drawing stays on the current target.
        if (image == nullptr || fbo_supported.load() == 0) {
            return;
        }
        if (image->framebuffer == 0) {
            // A deferred image gets its texture here so there is something to attach; this also
            // changes the cache's bound image.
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
        gl_cache.current_target = index;
    }
    // Marks the projection unknown so that the next set_render_mode sizes it for the new target;
    // the early return above leaves it as it was.
    gl_cache.current_mode = mode_forget;
}

void reset_presentation_drawing_for_tests() {
    gl_cache = gl_state_cache{};
}
