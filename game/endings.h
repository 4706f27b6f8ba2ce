// SPDX-License-Identifier: GPL-2.0-or-later
// The case solved: "PRESENT EVIDENCE" where Stan stands.
#pragma once

// "PRESENT EVIDENCE" at the dead end, where Stan stands: the solved ending, which ends the
// program.
void present_evidence_command();

// Two pages in yellow on blue, a key after each, then the end of the program.
[[noreturn]] void solved_ending();
