// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/presentation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/common/indexed_list.h"

namespace {

struct placement_case {
    std::int32_t window_width, window_height, mode, smooth;
    frame_placement expected;
};

TEST(presentation, frame_placement_for_each_window_mode) {
    const placement_case cases[] = {
        // Windowed at the frame's own size: 1:1, never smoothed.
        {640, 400, 0, 1, {0, 0, 639, 399, 1.0f, 1.0f, 640, 400, 0, 0}},
        // Windowed in a larger (maximised) window: the frame stays unscaled at the top-left.
        {800, 600, 0, 0, {0, 0, 639, 399, 1.0f, 1.0f, 640, 400, 0, 0}},
        // Full screen keeping the aspect ratio on a wider screen: bars left and right.
        {1920, 1080, 2, 0, {96, 0, 1823, 1079, 2.7f, 2.7f, 1728, 1080, 1, 0}},
        {1920, 1080, 2, 1, {96, 0, 1823, 1079, 2.7f, 2.7f, 1728, 1080, 1, 1}},
        // A relatively taller screen: bars above and below.
        {1280, 1024, 2, 0, {0, 112, 1279, 911, 2.0f, 2.0f, 1280, 800, 2, 0}},
        // The same aspect ratio needs no bars.
        {1280, 800, 2, 0, {0, 0, 1279, 799, 2.0f, 2.0f, 1280, 800, 0, 0}},
        // Stretched full screen covers everything.
        {1920, 1080, 1, 0, {0, 0, 1919, 1079, 3.0f, 2.7f, 1920, 1080, 0, 0}},
        {1280, 1024, 1, 1, {0, 0, 1279, 1023, 2.0f, 2.56f, 1280, 1024, 0, 1}},
    };
    for (const placement_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window_width << " x " << c.window_height << " mode "
                                        << c.mode << " smooth " << c.smooth);
        frame_placement got =
            place_frame(640, 400, c.window_width, c.window_height, c.mode, c.smooth);
        EXPECT_EQ(got.x1, c.expected.x1);
        EXPECT_EQ(got.y1, c.expected.y1);
        EXPECT_EQ(got.x2, c.expected.x2);
        EXPECT_EQ(got.y2, c.expected.y2);
        EXPECT_FLOAT_EQ(got.scale_x, c.expected.scale_x);
        EXPECT_FLOAT_EQ(got.scale_y, c.expected.scale_y);
        EXPECT_EQ(got.scaled_width, c.expected.scaled_width);
        EXPECT_EQ(got.scaled_height, c.expected.scaled_height);
        EXPECT_EQ(got.bars, c.expected.bars);
        EXPECT_EQ(got.smooth, c.expected.smooth);
    }
}

TEST(presentation, whole_frame_maps_onto_its_destination) {
    struct mapping_case {
        std::int32_t window_width, window_height, mode;
        window_rect expected;
    };
    const mapping_case cases[] = {
        {640, 400, 0, {0, 0, 639, 399}},
        {1920, 1080, 2, {96, 0, 1823, 1079}},
        {1280, 1024, 2, {0, 112, 1279, 911}},
        {1920, 1080, 1, {0, 0, 1919, 1079}},
    };
    for (const mapping_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window_width << " x " << c.window_height);
        frame_placement placement =
            place_frame(640, 400, c.window_width, c.window_height, c.mode, 0);
        window_rect got = frame_to_window(placement, 0, 0, 639, 399);
        EXPECT_EQ(got.x1, c.expected.x1);
        EXPECT_EQ(got.y1, c.expected.y1);
        EXPECT_EQ(got.x2, c.expected.x2);
        EXPECT_EQ(got.y2, c.expected.y2);
    }
}

TEST(presentation, frame_rectangle_maps_with_rounding_to_even) {
    // At scale 2.5 a frame pixel is two or three window pixels wide: a left edge halfway
    // between two pixels goes to the even one, and a width never falls short of the scaled
    // width.
    struct rounding_case {
        const char* name;
        std::int32_t x1, x2;
        std::int32_t window_x1, window_x2;
    };
    const rounding_case cases[] = {
        {"pixel 1, its edge at 2.5", 1, 1, 2, 4},
        {"pixels 3 and 4, the edge at 7.5", 3, 4, 8, 12},
        {"pixel 0", 0, 0, 0, 2},
        {"the whole row", 0, 639, 0, 1599},
    };
    const frame_placement placement = place_frame(640, 400, 1600, 1000, 1, 0);
    ASSERT_FLOAT_EQ(placement.scale_x, 2.5f);
    for (const rounding_case& c : cases) {
        const window_rect got = frame_to_window(placement, c.x1, 0, c.x2, 0);
        EXPECT_EQ(got.x1, c.window_x1) << c.name;
        EXPECT_EQ(got.x2, c.window_x2) << c.name;
    }
}

TEST(presentation, power_of_two_sizes) {
    const std::array<std::array<std::int32_t, 2>, 7> cases = {
        {{1, 1}, {2, 2}, {3, 4}, {400, 512}, {512, 512}, {640, 1024}, {1025, 2048}}};
    for (const auto& [size, expected] : cases) {
        EXPECT_EQ(power_of_two_above(size), expected) << size;
    }
}

TEST(presentation, padding_repeats_the_last_column_and_row) {
    // 3 x 3 pixels numbered by position.
    const std::vector<std::uint32_t> pixels = {11, 12, 13, 21, 22, 23, 31, 32, 33};
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint32_t* padded = pad_to_power_of_two(pixels.data(), 3, 3, &width, &height);
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    const std::uint32_t expected_rows[4][4] = {
        {11, 12, 13, 13}, {21, 22, 23, 23}, {31, 32, 33, 33}, {31, 32, 33, 33}};
    for (std::int32_t y = 0; y < 4; ++y) {
        for (std::int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(padded[y * 4 + x], expected_rows[y][x]) << x << ", " << y;
        }
    }
}

TEST(presentation, padding_leaves_exact_dimensions_alone) {
    // 4 wide already: no extra column; 3 high becomes 4 with the last row repeated.
    const std::vector<std::uint32_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint32_t* padded = pad_to_power_of_two(pixels.data(), 4, 3, &width, &height);
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(padded[i], pixels[i]);
    }
    for (std::size_t x = 0; x < 4; ++x) {
        EXPECT_EQ(padded[12 + x], pixels[8 + x]);
    }
}

TEST(presentation, padded_frame_of_640_by_400_is_1024_by_512) {
    std::vector<std::uint32_t> pixels(640 * 400, 0xFF0000AAu);
    pixels[399 * 640 + 639] = 0xFFFFFFFFu;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint32_t* padded = pad_to_power_of_two(pixels.data(), 640, 400, &width, &height);
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 512);
    EXPECT_EQ(padded[399 * 1024 + 639], 0xFFFFFFFFu);
    EXPECT_EQ(padded[399 * 1024 + 640], 0xFFFFFFFFu);
    EXPECT_EQ(padded[400 * 1024 + 640], 0xFFFFFFFFu);
    EXPECT_EQ(padded[400 * 1024 + 0], 0xFF0000AAu);
}

TEST(presentation, texture_coordinates_stay_inside_the_source_texels) {
    // A coordinate on a texel's edge may sample its neighbour; each end must fall strictly
    // inside its own texel, whatever the texture's width.
    struct span_case {
        std::int32_t s1, s2, size;
    };
    const span_case cases[] = {{0, 639, 640}, {0, 639, 1024}, {639, 0, 640}, {7, 7, 16}};
    for (const span_case& c : cases) {
        const texture_span span = texture_coordinates(c.s1, c.s2, c.size);
        const float from_texel = span.from * static_cast<float>(c.size);
        const float to_texel = span.to * static_cast<float>(c.size);
        EXPECT_GT(from_texel, static_cast<float>(c.s1))
            << c.s1 << " to " << c.s2 << " of " << c.size;
        EXPECT_LT(from_texel, static_cast<float>(c.s1 + 1))
            << c.s1 << " to " << c.s2 << " of " << c.size;
        EXPECT_GT(to_texel, static_cast<float>(c.s2)) << c.s1 << " to " << c.s2 << " of " << c.size;
        EXPECT_LT(to_texel, static_cast<float>(c.s2 + 1))
            << c.s1 << " to " << c.s2 << " of " << c.size;
        // The span runs the way the texels were given: s1 > s2 mirrors.
        EXPECT_EQ(span.from > span.to, c.s1 > c.s2) << c.s1 << " to " << c.s2;
    }
}

TEST(presentation, quads_cover_one_pixel_past_their_corners) {
    create_display_lists();
    ASSERT_TRUE(queue_quad(0, 0, 639, 399, {0.0f, 1.0f}, {0.0f, 1.0f}));
    ASSERT_EQ(triangles.vertex_count, 12);
    ASSERT_EQ(triangles.texture_count, 12);
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (std::int32_t i = 0; i < 12; i += 2) {
        min_x = std::min(min_x, triangles.vertices[i]);
        max_x = std::max(max_x, triangles.vertices[i]);
        min_y = std::min(min_y, triangles.vertices[i + 1]);
        max_y = std::max(max_y, triangles.vertices[i + 1]);
    }
    EXPECT_EQ(min_x, 0.0f);
    EXPECT_EQ(max_x, 640.0f);
    EXPECT_EQ(min_y, 0.0f);
    EXPECT_EQ(max_y, 400.0f);
    // Each vertex carries the texture corner of its own corner.
    for (std::int32_t i = 0; i < 12; i += 2) {
        EXPECT_EQ(triangles.texture_coords[i], triangles.vertices[i] == 0.0f ? 0.0f : 1.0f);
        EXPECT_EQ(triangles.texture_coords[i + 1], triangles.vertices[i + 1] == 0.0f ? 0.0f : 1.0f);
    }
}

TEST(presentation, triangle_arrays_grow_by_doubling_plus_a_quad) {
    create_display_lists();
    EXPECT_EQ(triangles.vertex_capacity, 1);
    EXPECT_EQ(triangles.texture_capacity, 1);
    // Capacities after each quad: twice the old plus 18 floats of vertices, plus 12 of
    // texture coordinates, grown only when the quad's 12 floats do not fit.
    struct growth {
        std::int32_t vertex_capacity, texture_capacity, count;
    };
    const growth after_each_quad[] = {
        {20, 14, 12}, {58, 40, 24}, {58, 40, 36}, {58, 92, 48}, {134, 92, 60}};
    for (const growth& expected : after_each_quad) {
        ASSERT_TRUE(queue_quad(0, 0, 1, 1, {0, 1}, {0, 1}));
        EXPECT_EQ(triangles.vertex_capacity, expected.vertex_capacity) << expected.count;
        EXPECT_EQ(triangles.texture_capacity, expected.texture_capacity) << expected.count;
        EXPECT_EQ(triangles.vertex_count, expected.count);
        EXPECT_EQ(triangles.texture_count, expected.count);
    }
}

// The program sets up once, but a second set-up must not keep the counts of the first over
// its new one-float arrays, or the next quad is written past their end.
TEST(presentation, a_second_set_up_starts_an_empty_batch) {
    create_display_lists();
    for (std::int32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue_quad(0, 0, i, i, {0, 1}, {0, 1}));
    }
    create_display_lists();
    EXPECT_EQ(triangles.vertex_count, 0);
    EXPECT_EQ(triangles.texture_count, 0);
    EXPECT_EQ(triangles.vertex_capacity, 1);
    EXPECT_EQ(triangles.texture_capacity, 1);
    for (std::int32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue_quad(0, 0, i, i, {0, 1}, {0, 1}));
    }
    EXPECT_EQ(triangles.vertex_count, 60);
    EXPECT_EQ(triangles.texture_count, 60);
    EXPECT_LE(triangles.vertex_count, triangles.vertex_capacity);
    EXPECT_LE(triangles.texture_count, triangles.texture_capacity);
    // The last quad's right edge is one past its x2 of 4.
    EXPECT_EQ(triangles.vertices[48 + 2], 5.0f);
}

TEST(presentation, hardware_image_list_holds_80_byte_records) {
    create_display_lists();
    ASSERT_NE(hardware_image_list, nullptr);
    ASSERT_NE(hgc_list, nullptr);
    std::uint32_t first = list_add(hardware_image_list);
    std::uint32_t second = list_add(hardware_image_list);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    auto* a = static_cast<std::uint8_t*>(list_get(hardware_image_list, first));
    auto* b = static_cast<std::uint8_t*>(list_get(hardware_image_list, second));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Records in one block sit a record plus its 8-byte tag apart; the first block holds
    // one record, so check through the tag instead.
    EXPECT_EQ(list_index_of(hardware_image_list, a), first);
    EXPECT_EQ(list_index_of(hardware_image_list, b), second);
    EXPECT_EQ(list_add(hgc_list), 1u);
}

}  // namespace
