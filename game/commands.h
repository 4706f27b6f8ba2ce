// SPDX-License-Identifier: GPL-2.0-or-later
// The general commands: quitting, help, looking at the exits, the inventory and the
// examination of the two items. Each tests command_text and shows its screen when it matches.
#pragma once

// "END", "QUIT", "EXIT", "Q": ends the program at once.
void quit_command();
// "HELP", "H", "?": the help screen.
void help_command();
// "LOOK AROUND", "LOOK", "L": the exits of the current location.
void look_command();
// "INVENTORY", "INV", "ITEMS", "I": the items held.
void inventory_command();
// "EXAMINE WIRE CUTTERS", "EXAMINE TORN PHOTO" while the item is held.
void item_commands();
