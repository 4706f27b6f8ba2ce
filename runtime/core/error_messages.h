// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of the runtime errors: what the error dialog says for each code, and the codes
// that end the process at once with a box of their own.
#pragma once

#include <array>
#include <cstdint>

// One code and the text the dialog shows for it. error_message scans the array for the first equal
// code, so a code with no entry, such as 15, gets unprintable_error.
struct error_message_entry {
    // Compared with the unsigned pending_error. Zero never appears, since zero means no error is
    // pending.
    std::uint32_t code;
    // A string literal that error_message returns as it stands; report_error formats it into the
    // dialog text.
    const char* message;
};

// clang-format off
inline constexpr std::array<error_message_entry, 68> error_messages{{
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
}};
// clang-format on
static_assert(error_messages.size() == 68);

// The text error_message returns for any code not listed above. For example, pending error 15
// reads "Unprintable error" in its dialog.
inline constexpr const char* unprintable_error = "Unprintable error";

// Codes first_dialog_critical to last_dialog_critical reach the dialog as critical: OK only.
inline constexpr std::uint32_t first_dialog_critical = 300;
// report_error tests this range inclusively. Code 305 gives a box captioned "Critical Error #305"
// with OK only, and the process ends. A code outside it, such as 53, adds "Continue?" and asks Yes
// or No.
inline constexpr std::uint32_t last_dialog_critical = 313;

// A range of codes that raise_error does not record but reports at once before the process
// ends. A numbered caption is followed by the code minus numbered_caption_offset.
struct critical_error_entry {
    // Inclusive bounds. find_critical returns the first entry whose range holds the code, so the
    // entry for 260 to 261 covers two codes. The bounds are signed because raise_error tests the
    // code before it turns zero or negative codes into 5.
    std::int32_t first;
    std::int32_t last;
    // The body of the box. show_critical passes it with OK and system-modal, then ends the process
    // with status 0.
    const char* text;
    // The caption, or for a numbered entry its prefix. show_critical writes it into a 48-byte
    // buffer, so snprintf cuts anything longer.
    const char* caption;
    // Set only on the 502 to 518 entry. There the caption gets the code's offset number appended,
    // and every other entry shows its caption as it stands.
    bool numbered;
};

// For example, code 505 gives the caption "Critical Error #5", so the range 502 to 518 gives #2
// through #18.
inline constexpr std::int32_t numbered_caption_offset = 500;

// clang-format off
inline constexpr std::array<critical_error_entry, 10> critical_errors{{
    {11,  11,  "Division by zero",                                  "Critical Error",    false},
    {256, 256, "Out of stack space",                                "Critical Error",    false},
    {257, 257, "Out of memory",                                     "Critical Error #1", false},
    {259, 259, "Cannot find dynamic library file",                  "Critical Error",    false},
    {260, 261, "Sub/Function does not exist in dynamic library",    "Critical Error",    false},
    {262, 262, "Function unavailable in VELMOR",                    "Critical Error",    false},
    {263, 263, "Paths/Filename illegal in VELMOR",                  "Critical Error",    false},
    {270, 270, "_GL command called outside of SUB _GL's scope",     "Critical Error",    false},
    {271, 271, "END/SYSTEM called within SUB _GL's scope",          "Critical Error",    false},
    {502, 518, "Out of memory",                                     "Critical Error #",  true},
}};
// clang-format on
static_assert(critical_errors.size() == 10);
