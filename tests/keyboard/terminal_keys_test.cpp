// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/keyboard/terminal_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/window_key_events.h"

namespace {

// Short names for the modifier bits, which combine by bitwise OR, as in shift | alt | ctrl.
constexpr std::int32_t shift = modifier_shift;
constexpr std::int32_t ctrl = modifier_ctrl;
constexpr std::int32_t alt = modifier_alt;

// Decodes a whole byte string in one call, then calls finish_terminal_keys so that any trailing
// incomplete input, such as a lone Escape, is settled as if no more bytes will come.
std::vector<terminal_key> decode(const std::string& bytes) {
    key_decoder decoder;
    std::vector<terminal_key> keys;
    decode_terminal_bytes(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          bytes.size(), keys);
    finish_terminal_keys(decoder, keys);
    return keys;
}

// A named byte string and the keys it must decode to, in order.
struct decode_case {
    const char* name;
    std::string bytes;
    std::vector<terminal_key> keys;
};

TEST(terminal_keys, decodes_what_terminals_send_into_window_key_codes) {
    // The cases show a modifier parameter after a semicolon adding modifiers, e.g. 5 for ctrl and
    // 8 for shift | alt | ctrl, and an Escape before a byte adding alt; a dropped input is
    // followed by q to show decoding resumes right after it.
    const std::vector<decode_case> cases{
        {"letters and digits", "aZ7", {{'a', 0}, {'Z', 0}, {'7', 0}}},
        {"space and punctuation", " ~>", {{' ', 0}, {'~', 0}, {'>', 0}}},
        {"Enter as carriage return", "\r", {{13, 0}}},
        {"Ctrl+J is Ctrl+Enter", "\n", {{13, ctrl}}},
        {"Backspace as DEL", "\x7f", {{8, 0}}},
        {"Backspace as Ctrl+H", "\b", {{8, 0}}},
        {"Tab", "\t", {{9, 0}}},
        {"Shift+Tab", "\x1b[Z", {{9, shift}}},
        {"lone Escape", "\x1b", {{27, 0}}},
        {"two Escapes", "\x1b\x1b", {{27, 0}, {27, 0}}},
        {"Ctrl+A", "\x01", {{'a', ctrl}}},
        {"Ctrl+Z", "\x1a", {{'z', ctrl}}},
        {"Ctrl+C is Break", "\x03", {{break_key, 0}}},
        {"Ctrl+S is Pause", "\x13", {{pause_key, 0}}},
        {"Ctrl+L redraws", "\x0c", {{terminal_redraw_key, 0}}},
        {"Ctrl+backslash", "\x1c", {{0x1c, ctrl}}},
        {"Up, Down, Right, Left",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {{0x4800, 0}, {0x5000, 0}, {0x4D00, 0}, {0x4B00, 0}}},
        {"cursor keys in application mode", "\x1bOA\x1bOD", {{0x4800, 0}, {0x4B00, 0}}},
        {"Home and End, xterm", "\x1b[H\x1b[F", {{0x4700, 0}, {0x4F00, 0}}},
        {"Home and End, SS3", "\x1bOH\x1bOF", {{0x4700, 0}, {0x4F00, 0}}},
        {"Home and End, VT220", "\x1b[1~\x1b[4~", {{0x4700, 0}, {0x4F00, 0}}},
        {"Home and End, rxvt", "\x1b[7~\x1b[8~", {{0x4700, 0}, {0x4F00, 0}}},
        {"Insert and Delete", "\x1b[2~\x1b[3~", {{insert_key, 0}, {delete_key, 0}}},
        {"Page Up and Page Down", "\x1b[5~\x1b[6~", {{0x4900, 0}, {0x5100, 0}}},
        {"F1 to F4, xterm",
         "\x1bOP\x1bOQ\x1bOR\x1bOS",
         {{0x3B00, 0}, {0x3C00, 0}, {0x3D00, 0}, {0x3E00, 0}}},
        {"F1 to F5, VT",
         "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
         {{0x3B00, 0}, {0x3C00, 0}, {0x3D00, 0}, {0x3E00, 0}, {0x3F00, 0}}},
        {"F1 to F5, Linux console",
         "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         {{0x3B00, 0}, {0x3C00, 0}, {0x3D00, 0}, {0x3E00, 0}, {0x3F00, 0}}},
        {"F6 to F10",
         "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         {{0x4000, 0}, {0x4100, 0}, {0x4200, 0}, {0x4300, 0}, {0x4400, 0}}},
        {"F11 and F12", "\x1b[23~\x1b[24~", {{0x8500, 0}, {0x8600, 0}}},
        {"Ctrl+Up", "\x1b[1;5A", {{0x4800, ctrl}}},
        {"Shift+F1, xterm", "\x1b[1;2P", {{0x3B00, shift}}},
        {"Alt+F12", "\x1b[24;3~", {{0x8600, alt}}},
        {"Ctrl+Alt+Shift+Delete", "\x1b[3;8~", {{delete_key, shift | alt | ctrl}}},
        {"Alt+x as Escape prefix", "\x1bx", {{'x', alt}}},
        {"Alt+Backspace", "\x1b\x7f", {{8, alt}}},
        {"Alt+Ctrl+A", "\x1b\x01", {{'a', alt | ctrl}}},
        {"Alt+[ cut short", "\x1b[", {{'[', alt}}},
        {"Alt+O cut short", "\x1bO", {{'O', alt}}},
        {"UTF-8 taken back to code page 437", "\xc3\xa9\xe2\x96\x91", {{0x82, 0}, {0xB0, 0}}},
        {"non-breaking space", "\xc2\xa0", {{0xFF, 0}}},
        {"a character code page 437 lacks is dropped", "\xe2\x82\xacq", {{'q', 0}}},
        {"stray continuation byte dropped", "\x80q", {{'q', 0}}},
        {"unknown sequence dropped", "\x1b[99~\x1b[Jq", {{'q', 0}}},
        {"reports with private parameters dropped", "\x1b[?1;2cq", {{'q', 0}}},
        {"sequence broken off by a control byte", "\x1b[1\rq", {{13, 0}, {'q', 0}}},
        {"overlong parameters dropped", "\x1b[" + std::string(40, '1') + "~q", {{'q', 0}}},
        {"unfinished sequence dropped at the end", "\x1b[1;5", {}},
    };
    for (const decode_case& test : cases) {
        // The case name goes into the failure message, since the loop itself gives no trace.
        EXPECT_EQ(decode(test.bytes), test.keys) << test.name;
    }
}

// Each sequence decodes whole to one key; cut at any inner point, the first part must yield no key
// and leave the decoder pending, and the rest must then yield the same key.
TEST(terminal_keys, a_sequence_split_across_reads_is_completed_by_the_next) {
    const std::vector<std::string> sequences{"\x1b[A",       "\x1b[24;5~", "\x1bOP",
                                             "\xe2\x96\x91", "\x1bx",      "\x1b[[E"};
    for (const std::string& sequence : sequences) {
        const std::vector<terminal_key> whole = decode(sequence);
        ASSERT_EQ(whole.size(), 1u) << sequence;
        // Splits run from 1 to one short of the size, so both parts are non-empty.
        for (std::size_t split = 1; split < sequence.size(); ++split) {
            key_decoder decoder;
            std::vector<terminal_key> keys;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(sequence.data());
            decode_terminal_bytes(decoder, bytes, split, keys);
            EXPECT_TRUE(keys.empty()) << sequence << " split at " << split;
            EXPECT_TRUE(keys_pending(decoder)) << sequence << " split at " << split;
            decode_terminal_bytes(decoder, bytes + split, sequence.size() - split, keys);
            EXPECT_EQ(keys, whole) << sequence << " split at " << split;
            // The second part completes the key by itself, leaving nothing pending without a
            // finish call.
            EXPECT_FALSE(keys_pending(decoder));
        }
    }
}

// A lone Escape stays pending, since later bytes could still make it a sequence or an Alt prefix;
// only finish_terminal_keys turns it into key 27.
TEST(terminal_keys, a_lone_escape_waits_until_finished) {
    key_decoder decoder;
    std::vector<terminal_key> keys;
    const std::uint8_t escape = 0x1b;
    decode_terminal_bytes(decoder, &escape, 1, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(keys_pending(decoder));
    finish_terminal_keys(decoder, keys);
    EXPECT_EQ(keys, (std::vector<terminal_key>{{27, 0}}));
    EXPECT_FALSE(keys_pending(decoder));
}

// Input that ends on a complete key leaves nothing pending, so all four keys come out without a
// finish call; the O after G is a plain letter because no Escape precedes it.
TEST(terminal_keys, whole_keys_leave_at_once_and_nothing_stays_pending) {
    key_decoder decoder;
    std::vector<terminal_key> keys;
    const std::string bytes = "GO\x1b[B\r";
    decode_terminal_bytes(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          bytes.size(), keys);
    EXPECT_EQ(keys, (std::vector<terminal_key>{{'G', 0}, {'O', 0}, {0x5000, 0}, {13, 0}}));
    EXPECT_FALSE(keys_pending(decoder));
}

TEST(terminal_keys, endless_garbage_never_overflows_the_decoder) {
    key_decoder decoder;
    std::vector<terminal_key> keys;
    std::string bytes = "\x1b[";
    bytes += std::string(500, '1');
    bytes += "\xf0\x9f";
    bytes += std::string(100, '\x1b');
    decode_terminal_bytes(decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          bytes.size(), keys);
    EXPECT_LE(decoder.count, decoder.pending.size());
    finish_terminal_keys(decoder, keys);
    const std::uint8_t q = 'q';
    // Keys produced by the garbage are discarded so that only the q is checked.
    keys.clear();
    decode_terminal_bytes(decoder, &q, 1, keys);
    EXPECT_EQ(keys, (std::vector<terminal_key>{{'q', 0}}));
}

}  // namespace
