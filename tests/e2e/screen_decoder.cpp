// SPDX-License-Identifier: GPL-2.0-or-later
// Reads an X window dump (xwd format) of the runtime's 640 x 400 window and prints the
// 80 x 25 text page it shows: one line of text per row (UTF-8), and with --attributes a
// second block of 25 lines holding each cell's background and foreground colour numbers
// as two hex digits ('.' for a foreground that cannot be seen, '??' for a cell that
// matches no glyph). Cells are matched against the 8 x 16 font in the text palette; whole
// rows of foreground ink that the glyph lacks are taken for the text cursor.
//
// A frame drawn scaled by a whole factor inside a larger window (full screen) is read with
// --origin X,Y (its top-left window pixel) and --scale N.
//
// Usage: screen_decoder [--attributes] [--origin X,Y] [--scale N] [file.xwd]
//        (standard input without a file)
//        screen_decoder --stream
//        (pictures one after another on standard input, each a line "WIDTH HEIGHT STRIDE"
//        and then HEIGHT rows of STRIDE bytes of little-endian 32-bit 0x00RRGGBB pixels, as
//        XGetImage gives them; the 25 text rows of each go out as soon as it is read, so a
//        test can follow the window frame by frame without a process per picture)
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/display/fonts.h"
#include "runtime/screen/image.h"

namespace {

constexpr int columns = 80;
constexpr int rows = 25;
constexpr int cell_width = 8;
constexpr int cell_height = 16;
constexpr int header_fields = 25;
constexpr std::uint32_t xwd_version = 7;
constexpr std::uint32_t z_pixmap = 2;

// The loops here count in int, as the picture sizes and glyph codes are ints; they are
// never negative where they index a table.
template <typename table>
auto& at(table& entries, int index) {
    return entries[static_cast<std::size_t>(index)];
}

struct dump {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

std::uint32_t big_endian(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

int mask_shift(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::uint32_t channel(std::uint32_t value, std::uint32_t mask) {
    std::uint32_t raw = (value & mask) >> mask_shift(mask);
    std::uint32_t max = mask >> mask_shift(mask);
    return max == 0 ? 0 : raw * 255 / max;
}

std::optional<dump> parse_xwd(const std::vector<std::uint8_t>& file) {
    if (file.size() < header_fields * 4) {
        return std::nullopt;
    }
    std::array<std::uint32_t, header_fields> field{};
    for (std::size_t i = 0; i < header_fields; ++i) {
        field[i] = big_endian(file.data() + 4 * i);
    }
    const std::uint32_t header_size = field[0];
    const std::uint32_t version = field[1];
    const std::uint32_t format = field[2];
    const std::uint32_t width = field[4];
    const std::uint32_t height = field[5];
    const std::uint32_t byte_order = field[7];
    const std::uint32_t bits_per_pixel = field[11];
    const std::uint32_t bytes_per_line = field[12];
    const std::uint32_t red_mask = field[14];
    const std::uint32_t green_mask = field[15];
    const std::uint32_t blue_mask = field[16];
    const std::uint32_t colour_count = field[19];
    if (version != xwd_version || format != z_pixmap ||
        (bits_per_pixel != 32 && bits_per_pixel != 24)) {
        return std::nullopt;
    }
    const std::size_t data_start = header_size + std::size_t{colour_count} * 12;
    if (file.size() < data_start + std::size_t{bytes_per_line} * height) {
        return std::nullopt;
    }
    dump result;
    result.width = static_cast<int>(width);
    result.height = static_cast<int>(height);
    result.pixels.resize(std::size_t{width} * height);
    const std::size_t bytes_per_pixel = bits_per_pixel / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* line = file.data() + data_start + std::size_t{y} * bytes_per_line;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = line + x * bytes_per_pixel;
            std::uint32_t value = 0;
            for (std::size_t b = 0; b < bytes_per_pixel; ++b) {
                // byte_order 0: least significant byte first.
                std::size_t shift = byte_order == 0 ? b : bytes_per_pixel - 1 - b;
                value |= std::uint32_t{p[b]} << (8 * shift);
            }
            result.pixels[std::size_t{y} * width + x] = (channel(value, red_mask) << 16) |
                                                        (channel(value, green_mask) << 8) |
                                                        channel(value, blue_mask);
        }
    }
    return result;
}

// The 16 colours of a text page, 0x00RRGGBB.
std::array<std::uint32_t, 16> text_colours() {
    std::array<std::uint32_t, 256> palette{};
    image_record page{};
    page.mode = 0;
    page.palette = palette.data();
    default_palette(page);
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < 16; ++i) {
        colours[i] = palette[i] & 0xFFFFFF;
    }
    return colours;
}

// The glyph rows of every character as bit masks (bit 7 the leftmost pixel).
std::array<std::array<std::uint8_t, cell_height>, 256> glyph_masks() {
    std::array<std::array<std::uint8_t, cell_height>, 256> masks{};
    for (int code = 0; code < 256; ++code) {
        for (int y = 0; y < cell_height; ++y) {
            std::uint8_t bits = 0;
            for (int x = 0; x < cell_width; ++x) {
                if (glyph_ink(16, code, x, y)) {
                    bits |= static_cast<std::uint8_t>(0x80 >> x);
                }
            }
            at(at(masks, code), y) = bits;
        }
    }
    return masks;
}

struct cell_reading {
    int code = -1;  // -1: matches no glyph
    int foreground = -1;
    int background = -1;
};

int colour_index(const std::array<std::uint32_t, 16>& colours, std::uint32_t rgb) {
    for (int i = 0; i < 16; ++i) {
        if (at(colours, i) == rgb) {
            return i;
        }
    }
    return -1;
}

// Lower is preferred among glyphs that show the same pixels.
int preference(int code) {
    if (code == ' ') {
        return 0;
    }
    return code > ' ' && code < 127 ? 1 : 2;
}

// The frame as drawn into the dump: frame pixel (x, y) is the dump's pixel at origin +
// scale * (x, y).
struct frame_view {
    const dump& source;
    int origin_x;
    int origin_y;
    int scale;
    std::uint32_t at(int x, int y) const {
        return source.pixels[std::size_t(origin_y + y * scale) * std::size_t(source.width) +
                             std::size_t(origin_x + x * scale)];
    }
};

cell_reading read_cell(const frame_view& screen, int column, int row,
                       const std::array<std::uint32_t, 16>& colours,
                       const std::array<std::array<std::uint8_t, cell_height>, 256>& masks) {
    std::vector<std::uint32_t> seen;
    for (int y = 0; y < cell_height; ++y) {
        for (int x = 0; x < cell_width; ++x) {
            std::uint32_t rgb = screen.at(column * cell_width + x, row * cell_height + y);
            if (seen.size() < 3 && std::find(seen.begin(), seen.end(), rgb) == seen.end()) {
                seen.push_back(rgb);
            }
        }
    }
    cell_reading reading;
    if (seen.size() == 1) {
        reading.code = ' ';
        reading.background = colour_index(colours, seen[0]);
        return reading;
    }
    if (seen.size() != 2) {
        return reading;
    }
    int best_rank = 1 << 30;
    for (int orientation = 0; orientation < 2; ++orientation) {
        std::uint32_t ink = at(seen, orientation);
        std::array<std::uint8_t, cell_height> cell{};
        for (int y = 0; y < cell_height; ++y) {
            for (int x = 0; x < cell_width; ++x) {
                std::uint32_t rgb = screen.at(column * cell_width + x, row * cell_height + y);
                if (rgb == ink) {
                    at(cell, y) |= static_cast<std::uint8_t>(0x80 >> x);
                }
            }
        }
        for (int code = 0; code < 256; ++code) {
            int cursor_rows = 0;
            bool fits = true;
            for (int y = 0; y < cell_height && fits; ++y) {
                if (at(cell, y) == at(at(masks, code), y)) {
                    continue;
                }
                if (at(cell, y) == 0xFF) {
                    ++cursor_rows;
                } else {
                    fits = false;
                }
            }
            if (!fits) {
                continue;
            }
            int rank = cursor_rows * 4 + preference(code);
            if (rank < best_rank) {
                best_rank = rank;
                reading.code = code;
                reading.foreground = colour_index(colours, ink);
                reading.background = colour_index(colours, at(seen, 1 - orientation));
            }
        }
    }
    return reading;
}

void append_utf8(std::string& text, std::uint32_t u) {
    if (u < 0x80) {
        text += static_cast<char>(u);
    } else if (u < 0x800) {
        text += static_cast<char>(0xC0 | (u >> 6));
        text += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (u >> 12));
        text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (u & 0x3F));
    }
}

char hex_digit(int value) {
    return value < 0 ? '.' : "0123456789ABCDEF"[value & 15];
}

// The text rows (and attribute rows) of the page a picture shows.
void decode_page(const dump& screen, int origin_x, int origin_y, int scale, std::string& text,
                 std::string& attribute_lines) {
    const frame_view view{screen, origin_x, origin_y, scale};
    static const auto colours = text_colours();
    static const auto masks = glyph_masks();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            cell_reading cell = read_cell(view, column, row, colours, masks);
            if (cell.code < 0) {
                text += '?';
                attribute_lines += "??";
                continue;
            }
            append_utf8(text,
                        cell.code == 0 || cell.code == 255 ? ' ' : code_to_unicode(cell.code));
            attribute_lines += hex_digit(cell.background);
            attribute_lines += hex_digit(cell.foreground);
        }
        text += '\n';
        attribute_lines += '\n';
    }
}

int decode_stream() {
    load_display_tables();
    int width = 0;
    int height = 0;
    int stride = 0;
    while (std::scanf("%d %d %d", &width, &height, &stride) == 3) {
        if (std::getchar() != '\n' || width < columns * cell_width || height < rows * cell_height ||
            stride < width * 4) {
            std::fprintf(stderr, "screen_decoder: a bad picture header\n");
            return 2;
        }
        // The header was checked above, so the sizes are positive.
        const auto picture_width = static_cast<std::size_t>(width);
        const auto picture_height = static_cast<std::size_t>(height);
        const auto picture_stride = static_cast<std::size_t>(stride);
        std::vector<std::uint8_t> bytes(picture_stride * picture_height);
        if (std::fread(bytes.data(), 1, bytes.size(), stdin) != bytes.size()) {
            std::fprintf(stderr, "screen_decoder: a picture cut short\n");
            return 2;
        }
        dump screen;
        screen.width = width;
        screen.height = height;
        screen.pixels.resize(picture_width * picture_height);
        for (std::size_t y = 0; y < picture_height; ++y) {
            for (std::size_t x = 0; x < picture_width; ++x) {
                const std::uint8_t* pixel = bytes.data() + y * picture_stride + x * 4;
                screen.pixels[y * picture_width + x] =
                    (std::uint32_t{pixel[2]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[0];
            }
        }
        std::string text;
        std::string attribute_lines;
        decode_page(screen, 0, 0, 1, text, attribute_lines);
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool attributes = false;
    const char* path = nullptr;
    int origin_x = 0;
    int origin_y = 0;
    int scale = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stream") == 0) {
            return decode_stream();
        }
        if (std::strcmp(argv[i], "--attributes") == 0) {
            attributes = true;
        } else if (std::strcmp(argv[i], "--origin") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%d,%d", &origin_x, &origin_y) != 2) {
                std::fprintf(stderr, "screen_decoder: --origin takes X,Y\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            scale = std::atoi(argv[++i]);
        } else {
            path = argv[i];
        }
    }
    std::vector<std::uint8_t> file;
    if (path != nullptr) {
        FILE* input = std::fopen(path, "rb");
        if (input == nullptr) {
            std::fprintf(stderr, "screen_decoder: cannot open %s\n", path);
            return 2;
        }
        std::uint8_t buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, input)) > 0;) {
            file.insert(file.end(), buffer, buffer + n);
        }
        std::fclose(input);
    } else {
        file.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::optional<dump> screen = parse_xwd(file);
    if (!screen) {
        std::fprintf(stderr, "screen_decoder: not a 24- or 32-bit xwd dump\n");
        return 2;
    }
    if (scale < 1 || origin_x < 0 || origin_y < 0 ||
        origin_x + columns * cell_width * scale > screen->width ||
        origin_y + rows * cell_height * scale > screen->height) {
        std::fprintf(stderr, "screen_decoder: the dump of %d x %d does not hold the page\n",
                     screen->width, screen->height);
        return 2;
    }
    load_display_tables();
    std::string text;
    std::string attribute_lines;
    decode_page(*screen, origin_x, origin_y, scale, text, attribute_lines);
    std::fputs(text.c_str(), stdout);
    if (attributes) {
        std::fputs(attribute_lines.c_str(), stdout);
    }
    return 0;
}
