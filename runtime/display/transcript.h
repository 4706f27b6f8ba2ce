// SPDX-License-Identifier: GPL-2.0-or-later
// The transcript: the screen reading stream appended to a file as it is said, in every
// mode. Screens are written as their lines and the player's commands as lines starting
// "> ", with an empty line between one and the next. A writer thread of its own does the
// writing, so a slow disk never holds up the frame producer or the program; each screen
// is written (and so flushed) as soon as it is said, and the end of the process waits (up
// to a second, so a stuck disk cannot hold the exit) until everything said is written.
#pragma once

#include <string>

// Main thread, at start-up before the runtime threads run: opens path for appending
// (created if need be), starts the writer and listens to the stream. Returns false, with
// the system's reason in reason, when the file cannot be opened; nothing is started then.
// A write that fails later leaves one warning on standard error and the game plays on.
bool start_transcript(const char* path, std::string& reason);
