// SPDX-License-Identifier: GPL-2.0-or-later
// The window toolkit's special key numbers and the key codes they stand for. Numbers not
// listed are keys the runtime ignores.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/keyboard/key_intake.h"

struct special_key {
    std::int32_t toolkit_key;
    std::int32_t code;
};

// clang-format off
inline constexpr std::array<special_key, 27> special_key_table{{
    {1, 0x3B00}, {2, 0x3C00}, {3, 0x3D00}, {4, 0x3E00}, {5, 0x3F00},  // F1-F5
    {6, 0x4000}, {7, 0x4100}, {8, 0x4200}, {9, 0x4300}, {10, 0x4400}, // F6-F10
    {11, 0x8500},          {12, 0x8600},                               // F11, F12
    {100, 0x4B00},         {101, 0x4800},        {102, 0x4D00},        // Left, Up, Right
    {103, 0x5000},         {104, 0x4900},        {105, 0x5100},        // Down, PgUp, PgDn
    {106, 0x4700},         {107, 0x4F00},        {108, insert_key},    // Home, End, Insert
    {112, left_shift_key}, {113, right_shift_key},
    {114, left_ctrl_key},  {115, right_ctrl_key},
    {116, left_alt_key},   {117, right_alt_key},
}};
// clang-format on
