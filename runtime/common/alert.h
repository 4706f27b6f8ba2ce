// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes: the runtime's only way of speaking to the user outside its window.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t box_ok = 0;
inline constexpr std::uint32_t box_yes_no = 4;
inline constexpr std::uint32_t box_system_modal = 0x1000;

inline constexpr std::int32_t answer_failed = 0;
inline constexpr std::int32_t answer_ok = 1;
inline constexpr std::int32_t answer_yes = 6;
inline constexpr std::int32_t answer_no = 7;

// Shows text (lines split at '\n') under caption with OK (box_ok) or Yes/No (box_yes_no)
// buttons and returns the answer. Blocks only the calling thread; any thread. When no
// dialog host shows it, it writes caption and text to standard error and returns
// answer_failed.
std::int32_t show_message_box(const char* text, const char* caption, std::uint32_t type);
// A box captioned "Alert" with an OK button showing text. Any thread.
void show_alert(const char* text);
// A box captioned "Alert" with an OK button showing number in decimal. Any thread.
void show_alert_number(std::int32_t number);

// Where the boxes appear: the presenter's own dialog (the window's X dialog, the terminal's
// boxes), set once at start-up before any box is shown; nullptr, or a host that fails,
// leaves standard error.
void set_dialog_host(std::int32_t (*host)(const char* text, const char* caption,
                                          std::uint32_t type));

// Test seam: replaces the dialog behind show_message_box; nullptr restores the real one.
using message_box_handler = std::int32_t (*)(const char* text, const char* caption,
                                             std::uint32_t type);
void set_message_box_handler(message_box_handler handler);

// Test seam: no handler and no dialog host, as at process start.
void reset_alert_for_tests();
