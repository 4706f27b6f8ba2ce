// SPDX-License-Identifier: GPL-2.0-or-later
// The parts of presentation that need no GL context: the image lists, the placement of the
// frame in the window, padding to powers of two and the batching of quads.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/common/indexed_list.h"
#include "runtime/display/presentation.h"

// Layout state kept across calls: the lists replaced by later set-ups, and the padding buffer that
// pad_to_power_of_two reuses.
presentation_layout_state presentation_layout{};

namespace {

// Fixed record sizes of the two lists; the static_assert at the end of create_display_lists checks
// that a hardware_image fits in its record.
constexpr std::uint32_t hardware_image_record_size = 80;
constexpr std::uint32_t hgc_record_size = 112;

// Grows a float array to 2 * capacity + extra floats; false when memory runs out.
bool grow(float*& array, std::int32_t& capacity, std::int32_t extra) {
    // Doubling plus extra means one growth always fits the next quad: capacity 1 with extra 18
    // becomes 20 floats, and 20 becomes 58. On failure realloc leaves the old array in place, and
    // it stays in use.
    std::int32_t grown = capacity * 2 + extra;
    auto* bigger =
        static_cast<float*>(std::realloc(array, sizeof(float) * static_cast<std::size_t>(grown)));
    if (bigger == nullptr) {
        return false;
    }
    array = bigger;
    capacity = grown;
    return true;
}

}  // namespace

void create_display_lists() {
    // Lists are never destroyed: another thread may still hold one of their records. A
    // set-up after an earlier one keeps the lists it replaces where they stay reachable.
    for (indexed_list* list : {hardware_image_list, hgc_list}) {
        if (list != nullptr) {
            if (presentation_layout.replaced_lists == nullptr) {
                presentation_layout.replaced_lists = new std::vector<indexed_list*>;
            }
            presentation_layout.replaced_lists->push_back(list);
        }
    }
    hardware_image_list = create_list(hardware_image_record_size, true);
    hgc_list = create_list(hgc_record_size, false);
    // A set-up after an earlier one starts the batch afresh: counts kept over new one-float
    // arrays would send the next quad past their end.
    std::free(triangles.vertices);
    std::free(triangles.texture_coords);
    triangles = {};
    // Both arrays start with room for one float so that grow has a block to enlarge; a failed
    // allocation leaves capacity 0.
    triangles.vertices = static_cast<float*>(std::malloc(sizeof(float)));
    triangles.vertex_capacity = triangles.vertices != nullptr ? 1 : 0;
    triangles.texture_coords = static_cast<float*>(std::malloc(sizeof(float)));
    triangles.texture_capacity = triangles.texture_coords != nullptr ? 1 : 0;
    static_assert(sizeof(hardware_image) <= hardware_image_record_size);
}

frame_placement place_frame(std::int32_t fw, std::int32_t fh, std::int32_t ww, std::int32_t wh,
                            std::int32_t mode, std::int32_t smooth) {
    frame_placement placement{};
    // Mode 0 places the frame unscaled at the top-left, 1 stretches it over the window, and 2
    // scales it with its aspect ratio kept. smooth counts only when scaling.
    bool scaling = mode == 1 || mode == 2;
    bool keep_aspect = mode == 2;
    placement.smooth = scaling ? smooth : 0;
    // A frame of the window's own size maps one to one, and this replaces everything set above.
    if (fw == ww && fh == wh) {
        placement = {0, 0, ww - 1, wh - 1, 1.0f, 1.0f, ww, wh, 0, 0};
        return placement;
    }
    if (!scaling) {
        placement.x1 = 0;
        placement.y1 = 0;
        placement.x2 = fw - 1;
        placement.y2 = fh - 1;
    } else if (keep_aspect && static_cast<float>(ww) / static_cast<float>(wh) !=
                                  static_cast<float>(fw) / static_cast<float>(fh)) {
        float frame_aspect = static_cast<float>(fw) / static_cast<float>(fh);
        float window_aspect = static_cast<float>(ww) / static_cast<float>(wh);
        // Worked case: a 640x480 frame has aspect 1.333, below a 1920x1080 window's 1.778. The
        // frame is 1080 * 1.333 = 1440 wide, x1 = 960 - 720 = 240 and x2 = 1679, with bars left
        // and right (bars 1).
        if (window_aspect > frame_aspect) {
            auto length = static_cast<std::int32_t>(static_cast<float>(wh) * frame_aspect);
            placement.x1 = ww / 2 - length / 2;
            placement.x2 = placement.x1 + length - 1;
            placement.y1 = 0;
            placement.y2 = wh - 1;
            placement.bars = 1;
        } else {
            // A window narrower than the frame's aspect keeps its full width and centres the
            // height instead (bars 2).
            auto length = static_cast<std::int32_t>(static_cast<float>(ww) / frame_aspect);
            placement.y1 = wh / 2 - length / 2;
            placement.y2 = placement.y1 + length - 1;
            placement.x1 = 0;
            placement.x2 = ww - 1;
            placement.bars = 2;
        }
    } else {
        placement.x1 = 0;
        placement.y1 = 0;
        placement.x2 = ww - 1;
        placement.y2 = wh - 1;
    }
    // Scales come from the placed size; in the worked case both are 1440 / 640 = 1080 / 480 =
    // 2.25.
    placement.scaled_width = placement.x2 - placement.x1 + 1;
    placement.scaled_height = placement.y2 - placement.y1 + 1;
    placement.scale_x = static_cast<float>(placement.scaled_width) / static_cast<float>(fw);
    placement.scale_y = static_cast<float>(placement.scaled_height) / static_cast<float>(fh);
    return placement;
}

window_rect frame_to_window(const frame_placement& placement, std::int32_t x1, std::int32_t y1,
                            std::int32_t x2, std::int32_t y2) {
    // The start is rounded to the nearest window pixel and then offset by the placement's corner.
    window_rect rect{};
    // nearbyint rounds to nearest with ties to even in the default rounding mode.
    rect.x1 =
        static_cast<std::int32_t>(std::nearbyint(static_cast<float>(x1) * placement.scale_x)) +
        placement.x1;
    rect.y1 =
        static_cast<std::int32_t>(std::nearbyint(static_cast<float>(y1) * placement.scale_y)) +
        placement.y1;
    // Adding 0.99 rounds the size up, so neighbouring rectangles meet or overlap rather than leave
    // a gap; abs gives reversed ends the same size. At scale 2.25 and offset 240, column 1 alone
    // gives x1 = 2 + 240 = 242 and width 3.24 cut to 3, so x2 = 244.
    auto width = static_cast<std::int32_t>(
        static_cast<float>(std::abs(x2 - x1) + 1) * placement.scale_x + 0.99);
    auto height = static_cast<std::int32_t>(
        static_cast<float>(std::abs(y2 - y1) + 1) * placement.scale_y + 0.99);
    rect.x2 = rect.x1 + width - 1;
    rect.y2 = rect.y1 + height - 1;
    return rect;
}

// The smallest power of two at or above size, and 1 for size 1 or less: 100 gives 128, and 128
// stays 128.
std::int32_t power_of_two_above(std::int32_t size) {
    std::int32_t power = 1;
    while (power < size) {
        power *= 2;
    }
    return power;
}

const std::uint32_t* pad_to_power_of_two(const std::uint32_t* pixels, std::int32_t width,
                                         std::int32_t height, std::int32_t* padded_width,
                                         std::int32_t* padded_height) {
    std::int32_t pw = power_of_two_above(width);
    std::int32_t ph = power_of_two_above(height);
    std::size_t needed = static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph);
    // One buffer serves every call and only grows, so the returned pointer may move at the next
    // call. If allocation fails, nullptr is returned and the old buffer is kept.
    if (needed > presentation_layout.padding_capacity) {
        auto* bigger = static_cast<std::uint32_t*>(
            std::realloc(presentation_layout.padding_buffer, needed * sizeof(std::uint32_t)));
        if (bigger == nullptr) {
            return nullptr;
        }
        presentation_layout.padding_buffer = bigger;
        presentation_layout.padding_capacity = needed;
    }
    // Sizes are positive here; the row arithmetic is done in std::size_t.
    const auto stride = static_cast<std::size_t>(pw);
    const auto row_width = static_cast<std::size_t>(width);
    const auto rows = static_cast<std::size_t>(height);
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint32_t* row = presentation_layout.padding_buffer + y * stride;
        std::memcpy(row, pixels + y * row_width, sizeof(std::uint32_t) * row_width);
        // Filtering at the image's right edge then samples its own last column rather
        // than whatever the padding holds.
        if (stride > row_width) {
            row[row_width] = row[row_width - 1];
        }
    }
    // The row below the image copies its last row, including the duplicated column, for the bottom
    // edge. A 100x60 image pads to 128x64 with column 100 and row 60 as copies; the rest of the
    // padding keeps what it held.
    if (ph > height) {
        const std::size_t columns = stride > row_width ? row_width + 1 : row_width;
        std::memcpy(presentation_layout.padding_buffer + rows * stride,
                    presentation_layout.padding_buffer + (rows - 1) * stride,
                    sizeof(std::uint32_t) * columns);
    }
    *padded_width = pw;
    *padded_height = ph;
    return presentation_layout.padding_buffer;
}

// Coordinates sit 0.01 inside the first texel and 0.99 into the last, so both ends sample inside
// the source; when s1 exceeds s2 the ends swap to draw mirrored. Source 10 to 19 in 64 texels
// gives 10.01/64 to 19.99/64.
texture_span texture_coordinates(std::int32_t s1, std::int32_t s2, std::int32_t size) {
    auto texels = static_cast<float>(size);
    if (s1 <= s2) {
        return {(static_cast<float>(s1) + 0.01f) / texels,
                (static_cast<float>(s2) + 0.99f) / texels};
    }
    return {(static_cast<float>(s1) + 0.99f) / texels, (static_cast<float>(s2) + 0.01f) / texels};
}

bool queue_quad(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, texture_span u,
                texture_span v) {
    constexpr std::int32_t floats_per_quad = 12;
    // Both arrays grow before either is written, so a failure drops the whole quad and the counts
    // stay equal, which flush_triangles needs to read two floats per vertex.
    if (triangles.vertex_count + floats_per_quad > triangles.vertex_capacity &&
        !grow(triangles.vertices, triangles.vertex_capacity, 18)) {
        return false;
    }
    if (triangles.texture_count + floats_per_quad > triangles.texture_capacity &&
        !grow(triangles.texture_coords, triangles.texture_capacity, 12)) {
        return false;
    }
    auto left = static_cast<float>(x1);
    // Ends are inclusive pixel indices, so the right and bottom edges sit one past them: x1 0 and
    // x2 9 cover 10 pixels.
    auto right = static_cast<float>(x2 + 1);
    auto top = static_cast<float>(y1);
    auto bottom = static_cast<float>(y2 + 1);
    // Two triangles share the top-right to bottom-left diagonal; each vertex pairs with the
    // coordinate at the same position in coords.
    const float vertices[floats_per_quad] = {left,  top, right, top,    left, bottom,
                                             right, top, right, bottom, left, bottom};
    const float coords[floats_per_quad] = {u.from, v.from, u.to, v.from, u.from, v.to,
                                           u.to,   v.from, u.to, v.to,   u.from, v.to};
    std::memcpy(triangles.vertices + triangles.vertex_count, vertices, sizeof(vertices));
    std::memcpy(triangles.texture_coords + triangles.texture_count, coords, sizeof(coords));
    triangles.vertex_count += floats_per_quad;
    triangles.texture_count += floats_per_quad;
    return true;
}
