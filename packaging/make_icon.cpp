// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the program's icon (runtime/display/program_icon.h) as a PNG file, or as an SVG
// file of its 16 x 16 square that scales to every size (the web page's icon).
// Usage: make_icon <size, a multiple of 16> <output.png or output.svg>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/display/program_icon.h"

namespace {

// Most significant byte first, as PNG lengths, sizes and checksums are stored.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Bitwise CRC-32 as PNG chunks need it: start with all ones, invert at the end.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only then, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

void put_chunk(std::vector<std::uint8_t>& png, std::string_view type,
               const std::vector<std::uint8_t>& body) {
    put_u32(png, static_cast<std::uint32_t>(body.size()));
    // The CRC covers the type and body but not the length, hence the start is taken after the
    // length.
    std::size_t start = png.size();
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), body.begin(), body.end());
    put_u32(png, crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks: the icons are small, and no
// compression library is needed.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& data) {
    // A stored block's length field has 16 bits.
    constexpr std::size_t block_limit = 65535;
    std::vector<std::uint8_t> out = {0x78, 0x01};
    std::size_t offset = 0;
    // do-while, so empty data still gets one final, empty block.
    do {
        std::size_t length = std::min(block_limit, data.size() - offset);
        bool last = offset + length == data.size();
        // Bit 0 marks the last block and the next two bits, 0, mean stored; the rest of the byte
        // is the padding before the length.
        out.push_back(last ? 1 : 0);
        // Length, then its one's complement, both little-endian: 100 gives 64 00 then 9B FF in
        // hex.
        out.push_back(static_cast<std::uint8_t>(length));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length));
        out.push_back(static_cast<std::uint8_t>(~length >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                   data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < data.size());
    // Adler-32 of the raw data, kept reduced modulo 65521 at each step and written big-endian
    // after the blocks.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(out, b << 16 | a);
    return out;
}

std::vector<std::uint8_t> make_png(int size) {
    std::vector<std::uint8_t> rows;
    // Each row is a filter byte of 0 and size RGB triples, so size 16 gives 16 x 49 = 784 bytes,
    // one stored block.
    for (int y = 0; y < size; ++y) {
        rows.push_back(0);  // filter type: none
        for (int x = 0; x < size; ++x) {
            std::uint32_t rgb = icon_pixel(size, x, y);
            rows.push_back(static_cast<std::uint8_t>(rgb >> 16));
            rows.push_back(static_cast<std::uint8_t>(rgb >> 8));
            rows.push_back(static_cast<std::uint8_t>(rgb));
        }
    }
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    // Width and height alike: the icon is square.
    put_u32(header, static_cast<std::uint32_t>(size));
    put_u32(header, static_cast<std::uint32_t>(size));
    // 8 bits per sample, truecolour, deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_stored(rows));
    put_chunk(png, "IEND", {});
    return png;
}

std::string hex_colour(std::uint32_t rgb) {
    char text[8];
    // The low 24 bits as six hex digits; eight bytes fit the '#', the digits and the terminator.
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// One path per colour of the runs of its pixels along each row, over the background's
// square; crisp edges keep the screen's hard pixels at any size.
std::vector<std::uint8_t> make_svg() {
    // The top-left pixel is taken as background; its runs are drawn by the rect alone.
    const std::uint32_t background = icon_pixel(icon_base_size, 0, 0);
    std::vector<std::uint32_t> colours;
    std::vector<std::string> paths;
    for (std::int32_t y = 0; y < icon_base_size; ++y) {
        std::int32_t x = 0;
        while (x < icon_base_size) {
            const std::uint32_t rgb = icon_pixel(icon_base_size, x, y);
            std::int32_t end = x + 1;
            while (end < icon_base_size && icon_pixel(icon_base_size, end, y) == rgb) {
                ++end;
            }
            if (rgb != background) {
                const auto found = std::find(colours.begin(), colours.end(), rgb);
                // colours and paths are parallel; for a new colour index equals the old size,
                // which is where its empty path is appended.
                const auto index = static_cast<std::size_t>(found - colours.begin());
                if (found == colours.end()) {
                    colours.push_back(rgb);
                    paths.emplace_back();
                }
                // A run from x = 3 to end = 7 on row 2 becomes "M3 2h4v1h-4z", a rectangle one
                // pixel high.
                paths[index] += "M" + std::to_string(x) + " " + std::to_string(y) + "h" +
                                std::to_string(end - x) + "v1h-" + std::to_string(end - x) + "z";
            }
            x = end;
        }
    }
    // The SVG is always drawn at icon_base_size through its viewBox, so the size argument only has
    // to pass the check.
    const std::string size = std::to_string(icon_base_size);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + size + " " +
                      size + "\" shape-rendering=\"crispEdges\">\n<rect width=\"" + size +
                      "\" height=\"" + size + "\" fill=\"" + hex_colour(background) + "\"/>\n";
    for (std::size_t i = 0; i < colours.size(); ++i) {
        svg += "<path fill=\"" + hex_colour(colours[i]) + "\" d=\"" + paths[i] + "\"/>\n";
    }
    svg += "</svg>\n";
    return {svg.begin(), svg.end()};
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: make_icon <size, a multiple of 16> <output.png or output.svg>\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, which the check below rejects.
    int size = std::atoi(argv[1]);
    if (size < icon_base_size || size % icon_base_size != 0) {
        std::fprintf(stderr, "make_icon: the size must be a positive multiple of 16\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes =
        ends_with(argv[2], ".svg") ? make_svg() : make_png(size);
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    // Closing is checked as well, since buffered data may only fail to write when the file is
    // closed.
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
