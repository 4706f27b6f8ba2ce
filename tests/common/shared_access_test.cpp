// SPDX-License-Identifier: GPL-2.0-or-later
// The helper through which threads share memory without a lock: its copies agree with
// memcpy and memmove at every alignment and overlap, and a reader racing a writer finds
// every cell whole (under ThreadSanitizer: with no report).
#include "runtime/common/shared_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Bytes numbered from 1, so that a byte copied to the wrong place shows.
std::vector<std::uint8_t> numbered(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    }
    return bytes;
}

constexpr std::size_t span = 96;
// Offsets and lengths around the 8-byte words the helper reads and writes.
constexpr std::array<std::size_t, 6> offsets = {0, 1, 2, 7, 8, 9};
constexpr std::array<std::size_t, 9> lengths = {0, 1, 2, 7, 8, 9, 16, 31, 64};

TEST(shared_access, copies_agree_with_memcpy_at_every_alignment) {
    for (const std::size_t from_offset : offsets) {
        for (const std::size_t to_offset : offsets) {
            for (const std::size_t length : lengths) {
                const std::vector<std::uint8_t> source = numbered(span);
                std::vector<std::uint8_t> expected(span, 0xEE);
                std::memcpy(expected.data() + to_offset, source.data() + from_offset, length);
                std::vector<std::uint8_t> out(span, 0xEE);
                copy_from_shared(out.data() + to_offset, source.data() + from_offset, length);
                EXPECT_EQ(out, expected) << "from shared: " << from_offset << " -> " << to_offset
                                         << ", " << length << " bytes";
                std::vector<std::uint8_t> in(span, 0xEE);
                copy_to_shared(in.data() + to_offset, source.data() + from_offset, length);
                EXPECT_EQ(in, expected) << "to shared: " << from_offset << " -> " << to_offset
                                        << ", " << length << " bytes";
            }
        }
    }
}

// Scrolling moves a page's rows within itself, up (destination below the source) or down.
TEST(shared_access, overlapping_copies_agree_with_memmove_either_way) {
    for (const std::size_t from_offset : offsets) {
        for (const std::size_t shift : {1u, 2u, 8u, 9u, 17u}) {
            for (const std::size_t length : lengths) {
                for (const bool down : {false, true}) {
                    const std::size_t from = down ? from_offset : from_offset + shift;
                    const std::size_t to = down ? from_offset + shift : from_offset;
                    std::vector<std::uint8_t> expected = numbered(span);
                    std::memmove(expected.data() + to, expected.data() + from, length);
                    std::vector<std::uint8_t> moved = numbered(span);
                    copy_to_shared(moved.data() + to, moved.data() + from, length);
                    EXPECT_EQ(moved, expected)
                        << from << " -> " << to << ", " << length << " bytes";
                }
            }
        }
    }
}

TEST(shared_access, equality_finds_a_difference_in_any_byte) {
    for (const std::size_t offset : offsets) {
        const std::vector<std::uint8_t> shared = numbered(span);
        std::vector<std::uint8_t> mine(shared.begin() + static_cast<std::ptrdiff_t>(offset),
                                       shared.end());
        const std::size_t length = mine.size();
        EXPECT_TRUE(shared_equals(shared.data() + offset, mine.data(), length)) << offset;
        for (std::size_t changed = 0; changed < length; ++changed) {
            mine[changed] ^= 0x40;
            EXPECT_FALSE(shared_equals(shared.data() + offset, mine.data(), length))
                << "offset " << offset << ", byte " << changed;
            mine[changed] ^= 0x40;
        }
    }
}

TEST(shared_access, cells_stored_at_an_odd_address_land_whole) {
    std::array<std::uint8_t, 8> bytes{};
    store_shared_half(bytes.data() + 3, 0x1E41);
    std::uint16_t cell = 0;
    std::memcpy(&cell, bytes.data() + 3, sizeof(cell));
    EXPECT_EQ(cell, 0x1E41);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 6);
}

// A page written cell by cell while another thread copies it, as the program and frame
// threads do: every cell the reader finds is one the writer stored in full. On x86 an
// aligned two-byte store never tears, so the check that fails a plain copy is
// ThreadSanitizer's (the CI runs this program under it), and it sees only accesses that
// really happen on both sides: the reader starts once the writer's first round is done,
// copies until the writer has finished its third round, and the writer goes on until the
// reader is done. Only relaxed loads tell each what the other has reached, so no copy is
// ordered before or after the writes it races.
TEST(shared_access, a_reader_racing_the_writer_finds_only_whole_cells) {
    constexpr std::size_t cells = 2000;
    constexpr int copies = 200;
    alignas(8) static std::uint8_t page[cells * 2];
    for (std::size_t i = 0; i < cells; ++i) {
        store_shared_half(page + i * 2, 0x0720);
    }
    std::atomic<bool> writing{false};
    std::atomic<bool> read_enough{false};
    std::atomic<int> rounds{0};
    std::thread writer([&] {
        for (std::uint8_t round = 1; !read_enough.load(std::memory_order_relaxed);
             round = static_cast<std::uint8_t>(round == 0xFF ? 1 : round + 1)) {
            const auto cell = static_cast<std::uint16_t>(round << 8 | round);
            for (std::size_t i = 0; i < cells; ++i) {
                store_shared_half(page + i * 2, cell);
            }
            rounds.fetch_add(1, std::memory_order_relaxed);
            writing.store(true);
        }
    });
    while (!writing.load()) {
        std::this_thread::yield();
    }
    std::vector<std::uint8_t> copy(sizeof(page));
    std::size_t torn = 0;
    for (int made = 0; made < copies || rounds.load(std::memory_order_relaxed) < 3; ++made) {
        copy_from_shared(copy.data(), page, sizeof(page));
        for (std::size_t i = 0; i < cells; ++i) {
            const std::uint8_t low = copy[i * 2];
            const std::uint8_t high = copy[i * 2 + 1];
            torn += low != high ? 1u : 0u;
        }
    }
    read_enough.store(true, std::memory_order_relaxed);
    writer.join();
    EXPECT_EQ(torn, 0u);
}

}  // namespace
