// SPDX-License-Identifier: GPL-2.0-or-later
// Questions to the suspects and looks at the victim: each phrase is answered on a screen of
// its own, only at the location of the person it concerns, and changes nothing.
#pragma once

// Tests command_text against every conversation entry in vocabulary order.
void conversation_commands();
