// SPDX-License-Identifier: GPL-2.0-or-later
// The screen reading stream against the game's screens. Each case plays a run of pages as
// the game draws them (the texts written out here by hand, the clears, the keys the
// program takes, the clock at row 2 column 32 and the echo after the prompt) through the
// producer's two calls, one production pass every 33 ms of a fake clock, and compares what
// the listener hears with the stream written out by hand.
#include "runtime/display/screen_reading.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/keyboard/key_intake.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/image.h"
#include "tests/support/runtime_fixture.h"

namespace {

// Drives the screen reader the way the game would draw and type, and checks what a listener hears.
// A game_page holds 25 rows of 80 characters plus the program's side of the keyboard. Helpers draw
// turn screens, pause pages and the countdown clock onto it. Each pass copies the page into
// two-byte cells for read_page_cells, calls settle_screen_reading and moves a global fake clock 33
// ms on. The listener appends each reading as kind|text to a shared vector, which each case
// compares with its hand-written expectation. Two further tests check single rows through
// spoken_row_text and check that nothing is kept when no listener is added.
constexpr std::int32_t columns = 80;
constexpr std::int32_t rows = 25;
// Fake milliseconds added after each pass; five such steps, 165 ms, pass between the draw and the
// sixth pass, where the ticking case hears the entrance.
constexpr std::int64_t pass_ms = 33;
// Key code the entry pass treats as the end of a command; it is never added to typed.
constexpr std::int32_t enter = 13;

// Shared fake time in ms, read through fake_clock once installed; SetUp starts it at 1000, and the
// case loop lets it run on from one case to the next.
std::int64_t fake_now_ms = 0;
std::int64_t fake_clock() {
    return fake_now_ms;
}

// Every reading heard, as kind|text, in the order the reader gave them; cleared in SetUp and after
// each case.
std::vector<std::string> heard;
void listen(reading_kind kind, std::string_view text) {
    // Any kind other than screen or command is labelled time.
    const char* name = kind == reading_kind::screen    ? "screen"
                       : kind == reading_kind::command ? "command"
                                                       : "time";
    heard.push_back(std::string(name) + "|" + std::string(text));
}

// The display page as the game leaves it, and the program's side of the keyboard.
struct game_page {
    // Indexed from 0 here, though put and print take 1-based rows; each row starts as 80 spaces.
    std::array<std::string, rows> text;
    // 1-based row the next print writes to; clear sets it back to 1.
    std::int32_t print_row = 1;
    // Countdown in seconds; 1800 draws as 30 minutes and 0.000 seconds.
    double seconds_left = 1800;
    // What has been taken as the command so far, upper-cased, shown after '> ' by the next entry
    // pass.
    std::string typed;
    // Row of the '> ' prompt, set by turn_screen to the row after the description; 0 until a turn
    // screen is drawn.
    std::int32_t prompt_row = 0;

    game_page() { blank(); }
    void blank() { text.fill(std::string(columns, ' ')); }
    // Overwrites what.size() characters from a 1-based row and column and leaves the rest of the
    // row as it was, so a shorter text written over a longer one keeps the old tail.
    void put(std::int32_t row, std::int32_t column, std::string_view what) {
        text[static_cast<std::size_t>(row - 1)].replace(static_cast<std::size_t>(column - 1),
                                                        what.size(), what);
    }
    // print_string with the new line: the next item goes on the next row.
    void print(std::string_view line) { put(print_row++, 1, line); }
    // Besides blanking the text and restarting printing at row 1, adds one to the shared
    // display_page_clears counter in screen_pages.
    void clear() {
        blank();
        print_row = 1;
        screen_pages.display_page_clears.fetch_add(1);
    }
    // One production pass: the producer's copy of the cells and its settle call.
    void pass() {
        // Two bytes per cell, the character then 0x08, row after row: 80 × 25 × 2 = 4000 bytes for
        // read_page_cells.
        std::vector<std::uint8_t> cells;
        for (const std::string& row : text) {
            for (char c : row) {
                cells.push_back(static_cast<std::uint8_t>(c));
                cells.push_back(0x08);
            }
        }
        // The copy is read and then settled in the same pass, both at the current fake time; the
        // clock moves only afterwards, so the first pass after a draw sees the time of the draw.
        read_page_cells(cells.data(), columns, rows);
        settle_screen_reading();
        fake_now_ms += pass_ms;
    }
    void passes(std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            pass();
        }
    }
    // As the game's countdown prints it: " ###:##.###".
    void draw_clock() {
        // Minutes come from the rounded seconds, and the seconds are what is left after them: 1790
        // gives 29 and 50.000, while 1799.802 rounds to 1800, giving 30 minutes and -0.198
        // seconds.
        const auto minutes = static_cast<std::int32_t>(std::nearbyint(seconds_left)) / 60;
        char clock[32];
        // %3d pads the minutes to three places and %6.3f the seconds to six, so 30 minutes and 0
        // seconds print as '  30: 0.000'; the expected readings start at the first digit.
        std::snprintf(clock, sizeof clock, " %3d:%6.3f", minutes, seconds_left - 60.0 * minutes);
        // Row 2 is printed empty by turn_screen, so the clock stands alone there until the next
        // clear.
        put(2, 32, clock);
    }
    // A pass of the timed entry: the echo of what was typed before this pass's key, the key
    // taken, the clock, the frame.
    void entry_pass(bool ticking) {
        // The echo is built from typed before this pass's key is taken, so a key taken now shows
        // on the page one pass later.
        std::string echo = "> " + typed;
        // Padded to the full 80 columns so the echo covers the whole prompt row.
        echo.resize(columns, ' ');
        put(prompt_row, 1, echo);
        // One key hit at most per pass; a value of 0 or below, or Enter, adds nothing to typed.
        const std::int32_t key = next_key_hit();
        if (key > 0 && key != enter) {
            // Upper-cased, so typing 'e' is heard as command|E.
            typed += static_cast<char>(std::toupper(key));
        }
        // Only a timed entry takes time off, 0.033 s per pass, in step with the 33 ms pass.
        if (ticking) {
            seconds_left -= 0.033;
        }
        draw_clock();
        pass();
    }
};

// A full keystroke: the down and the up are both handed to the keyboard before any pass takes a
// key hit.
void press(std::int32_t code) {
    key_down(code);
    key_up(code);
}

// The turn screen as the turn loop draws it, from location texts; the prompt last.
void turn_screen(game_page& page, std::string_view compass_north, std::string_view compass_middle,
                 std::string_view compass_south, std::vector<std::string_view> description) {
    // Clears first, so the turn screen starts at row 1 and counts a clear even when it repeats the
    // last one.
    page.clear();
    page.print("");
    page.print("");
    page.print("");
    page.print("                       ________________________________                        ");
    page.print("                      /The Casebook of Detective Quorlo\\                     ");
    page.print("                      /Written by: J.Q. Tamblyde       \\                        ");
    page.print("                      /________________________________\\                    ");
    page.print("                                                                            ");
    page.print("                                 Episode Fourteen:");
    page.print("                               Grease on the Gravel");
    page.print(compass_north);
    page.print(compass_middle);
    page.print(compass_south);
    page.print("");
    page.print("If you are stuck just type HELP.");
    page.print("");
    for (std::string_view line : description) {
        page.print(line);
    }
    // The prompt goes on the row after the last description line: 3 blank rows, 4 title rows, a
    // blank, 2 episode rows, 3 compass rows, a blank, the hint, a blank and 2 description lines
    // put the entrance's prompt on row 19.
    page.prompt_row = page.print_row;
    page.put(page.prompt_row, 1, "> ");
    // Starts the command empty for the new prompt; keys still waiting in the intake are not
    // drained here.
    page.typed.clear();
}

// The compass rows as the turn loop prints them: the letter over and under column 39, and
// the arms round W + E.
const std::string north = std::string(38, ' ') + "N";
// The letter sits at column 39, after 38 spaces, above and below the '+' of the compass row.
const std::string south = std::string(38, ' ') + "S";
// A blank stands where an exit is closed, so the row keeps its width and only the letters present
// are heard: '+ E' at the entrance, 'W +' one step east, and nothing when neither side is open.
std::string compass(bool west, bool east) {
    return std::string("*---------------------------------* ") + (west ? "W" : " ") + " + " +
           (east ? "E" : " ") + " *------------------------------------*";
}

// Location 1, the entrance.
void entrance(game_page& page) {
    turn_screen(page, "", compass(false, true), "",
                {"You are standing at the entranceway of Peacock raceways. The air",
                 "is thick with the smell of fuel and burnt rubber."});
}

// The turn screen waiting: the first entry pass draws the clock, then the clock stands
// still (the fake clock's countdown moves only where a case says so) until it is said.
void wait_at_prompt(game_page& page, std::int32_t passes = 8) {
    // Without ticking, the clock drawn on the first pass stays the same, so the screen can settle;
    // 8 passes span 264 ms of fake time.
    for (std::int32_t i = 0; i < passes; ++i) {
        page.entry_pass(false);
    }
}

// Types command key by key (a press and a release each, one key hit per pass) with the
// clock ticking, then Enter.
void type_command(game_page& page, std::string_view command, bool with_enter = true) {
    // Every keystroke is queued before any pass, so the passes take them one at a time while the
    // echo trails a pass behind.
    for (char c : command) {
        press(c);
    }
    if (with_enter) {
        press(enter);
    }
    // Two passes per character, one for Enter if it is sent, and one more: 'e' with Enter gives 4
    // passes, 'help' with Enter 10, and an empty command without Enter 1.
    for (std::size_t i = 0; i < command.size() * 2 + (with_enter ? 1 : 0) + 1; ++i) {
        page.entry_pass(true);
    }
}

// A page shown until a key: cleared, printed from row 1, then given 8 passes to settle, with no
// prompt or clock drawn.
void pause_screen(game_page& page, std::vector<std::string_view> lines) {
    page.clear();
    for (std::string_view line : lines) {
        page.print(line);
    }
    page.passes(8);
}

// The help page as printed; it differs from help_said only in the runs of spaces and the blank
// rows that are not heard.
const std::vector<std::string_view> help_lines = {
    "HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME...",
    "",
    "LOOK                         - CHECK FOR AVAILABLE EXITS",
    "NORTH, EAST ,SOUTH, AND WEST - MOVE TO AN AVAILABLE LOCATION",
    "EXAMINE (OBJECT)             - EXAMINE AN OBJECT",
    "USE (OBJECT)                 - USE AN OBJECT",
    "READ (OBJECT)                - READ AN OBJECT",
    "TAKE (OBJECT)                - TAKE OR MOVE AN OBJECT",
    "TALK                         - TALK TO SOMEONE",
    "PRESENT EVIDENCE             - WHEN YOU THINK YOU'VE SOLVED THE CASE",
    "INVENTORY                    - VIEW YOUR INVENTORY",
    "HELP                         - VIEW THIS SCREEN",
    "END                          - END GAME",
    "",
    "PRESS ANY KEY...",
};

// What the help screen says: its column of spaces and blank rows gone.
const std::string help_said =
    "HERE ARE SOME BASIC COMMANDS THAT CAN BE USED IN THE GAME...\n"
    "LOOK - CHECK FOR AVAILABLE EXITS\n"
    "NORTH, EAST ,SOUTH, AND WEST - MOVE TO AN AVAILABLE LOCATION\n"
    "EXAMINE (OBJECT) - EXAMINE AN OBJECT\n"
    "USE (OBJECT) - USE AN OBJECT\n"
    "READ (OBJECT) - READ AN OBJECT\n"
    "TAKE (OBJECT) - TAKE OR MOVE AN OBJECT\n"
    "TALK - TALK TO SOMEONE\n"
    "PRESENT EVIDENCE - WHEN YOU THINK YOU'VE SOLVED THE CASE\n"
    "INVENTORY - VIEW YOUR INVENTORY\n"
    "HELP - VIEW THIS SCREEN\n"
    "END - END GAME\n"
    "PRESS ANY KEY...";

// What the entrance's turn screen says the first time, after its time.
const std::string entrance_said =
    "The Casebook of Detective Quorlo\n"
    "Written by: J.Q. Tamblyde\n"
    "Episode Fourteen:\n"
    "Grease on the Gravel\n"
    "+ E\n"
    "If you are stuck just type HELP.\n"
    "You are standing at the entranceway of Peacock raceways. The air\n"
    "is thick with the smell of fuel and burnt rubber.";

// The entrance said, with the clock standing at 29:50.000, as the start of a case.
void at_entrance(game_page& page) {
    // 1790 seconds draw as 29:50.000, the first time heard in every case that starts here.
    page.seconds_left = 1790;
    entrance(page);
    wait_at_prompt(page);
}

// One scripted run: name labels a failed comparison, play draws and types on a fresh page, and
// expected lists every reading in order.
struct stream_case {
    const char* name;
    std::function<void(game_page&)> play;
    std::vector<std::string> expected;
};

// Writes onto the bottom row without a clear, so the page above stays and only the new line is
// heard.
void closing_line(game_page& page) {
    page.put(25, 1, "Press any key to continue");
    page.passes(8);
}

// Replayed in order by says_each_kind_of_screen_once, each case on a fresh game_page after the
// reader is reset.
const stream_case cases[] = {
    {"opening: the introduction, then the nearly blank screen says that it is blank",
     [](game_page& page) {
         pause_screen(page,
                      {"",
                       "",
                       "A recent murder at a race track? Just your luck. The chief's call came in",
                       "on the third morning of a vacation that was supposed to last two weeks,",
                       "and before your coffee had cooled you were back behind the wheel, badge",
                       "in your pocket and a suitcase of unworn beach shirts in the trunk. A man",
                       "has been killed out at the track, the chief said, and he wanted his best",
                       "detective on it. Vacations, it seems, are for detectives who never solve",
                       "anything. So here you are, too tanned for the job and too late to rest.",
                       "",
                       "Your at Peacock raceways, a cheap and noisy oval of dirt and asphalt two",
                       "hours past the last gas station. The engines hardly ever stop, and the",
                       "police seldom make the drive out here unless somebody makes them.",
                       "",
                       "You are standing a few feet away from what is left of a small car, its",
                       "nose folded against the wall. A pool of blood is drying on the pavement",
                       "while the coroner's men work to cut the body free of the twisted metal.",
                       "Whatever anyone here might tell you, this was no accident.",
                       "",
                       "",
                       "Press any key to Continue..."});
         // A page holding only two empty rows after a clear is still heard, as the blank sentence.
         pause_screen(page, {"", ""});
     },
     {"screen|A recent murder at a race track? Just your luck. The chief's call came in\n"
      "on the third morning of a vacation that was supposed to last two weeks,\n"
      "and before your coffee had cooled you were back behind the wheel, badge\n"
      "in your pocket and a suitcase of unworn beach shirts in the trunk. A man\n"
      "has been killed out at the track, the chief said, and he wanted his best\n"
      "detective on it. Vacations, it seems, are for detectives who never solve\n"
      "anything. So here you are, too tanned for the job and too late to rest.\n"
      "Your at Peacock raceways, a cheap and noisy oval of dirt and asphalt two\n"
      "hours past the last gas station. The engines hardly ever stop, and the\n"
      "police seldom make the drive out here unless somebody makes them.\n"
      "You are standing a few feet away from what is left of a small car, its\n"
      "nose folded against the wall. A pool of blood is drying on the pavement\n"
      "while the coroner's men work to cut the body free of the twisted metal.\n"
      "Whatever anyone here might tell you, this was no accident.\n"
      "Press any key to Continue...",
      "screen|(The screen is blank.)"}},
    {"a turn screen: its time, the title card's words, the compass's letters, the place",
     [](game_page& page) {
         entrance(page);
         wait_at_prompt(page);
     },
     // 1800 seconds left: the picture's seconds are " 0.000".
     {"screen|30: 0.000\n" + entrance_said}},
    {"the ticking clock is never said, and does not keep the screen from settling",
     [](game_page& page) {
         entrance(page);
         // Two hundred ticking passes each redraw the clock, yet the screen is heard once, at the
         // sixth pass.
         for (std::int32_t i = 0; i < 200; ++i) {
             page.entry_pass(true);
         }
     },
     // Said at the sixth pass (165 ms after the screen was drawn), six ticks of 33 ms in:
     // 1799.802 seconds round to 30 minutes, and the seconds go negative.
     {"screen|30:-0.198\n" + entrance_said}},
    {"the echo is never said; the command is, and a move says the new time, exits and place",
     [](game_page& page) {
         at_entrance(page);
         type_command(page, "e");
         // After type_command the page still shows the entrance; the move is drawn as a new turn
         // screen with a new time.
         page.seconds_left = 1780;
         turn_screen(page, "", compass(true, false), south,
                     {"The large empty stands loom over you, and you cannot shake the eerie",
                      "feeling of being watched. The high sun gives the place a western feel."});
         wait_at_prompt(page);
     },
     {"screen|29:50.000\n" + entrance_said, "command|E",
      "screen|29:40.000\n"
      "W +\n"
      "S\n"
      "The large empty stands loom over you, and you cannot shake the eerie\n"
      "feeling of being watched. The high sun gives the place a western feel."}},
    {"an unknown command: the same turn screen again says only its new time",
     [](game_page& page) {
         at_entrance(page);
         type_command(page, "xyzzy");
         // 1785.5 seconds draw as 29:45.500; every other row is the same as before, so only the
         // time row is heard.
         page.seconds_left = 1785.5;
         entrance(page);
         wait_at_prompt(page);
     },
     {"screen|29:50.000\n" + entrance_said, "command|XYZZY", "screen|29:45.500"}},
    {"HELP: the help screen without its column of spaces, and the turn screen again whole",
     [](game_page& page) {
         at_entrance(page);
         type_command(page, "help");
         // The help page comes in through a clear after the command; the entrance drawn next is
         // heard whole again, with its new time.
         pause_screen(page, help_lines);
         page.seconds_left = 1770;
         entrance(page);
         wait_at_prompt(page);
     },
     {"screen|29:50.000\n" + entrance_said, "command|HELP", "screen|" + help_said,
      "screen|29:30.000\n" + entrance_said}},
    {"LOOK: the exits",
     [](game_page& page) {
         at_entrance(page);
         type_command(page, "look");
         pause_screen(page, {"EAST", "", "PRESS ANY KEY..."});
     },
     {"screen|29:50.000\n" + entrance_said, "command|LOOK", "screen|EAST\nPRESS ANY KEY..."}},
    {"INVENTORY: both items",
     [](game_page& page) {
         at_entrance(page);
         type_command(page, "i");
         pause_screen(page, {"INVENTORY...", "", "A pair of wire cutters.",
                             "A torn photo of a group of friends.", "", "PRESS ANY KEY..."});
     },
     {"screen|29:50.000\n" + entrance_said, "command|I",
      "screen|INVENTORY...\nA pair of wire cutters.\nA torn photo of a group of friends.\n"
      "PRESS ANY KEY..."}},
    {"EXAMINE: one line of description",
     [](game_page& page) {
         at_entrance(page);
         type_command(page, "examine wire cutters");
         pause_screen(page, {"A grease stained pair of wire cutters, worn smooth by long use."});
     },
     {"screen|29:50.000\n" + entrance_said, "command|EXAMINE WIRE CUTTERS",
      "screen|A grease stained pair of wire cutters, worn smooth by long use."}},
    {"TALK TO and a conversation: Jeb's description and phrases, then his reply",
     [](game_page& page) {
         // 1500 seconds draw as 25: 0.000; the north letter with no west or east exit makes 'N'
         // the only compass text heard.
         page.seconds_left = 1500;
         turn_screen(page, north, compass(false, false), "",
                     {"Leaning against a old disgarded oil drum, JEB watches you come.",
                      "The smell of oil around here is strong enough to sting your eyes."});
         wait_at_prompt(page);
         type_command(page, "examine jeb");
         pause_screen(page,
                      {"He's your typical modern day greaser. Slicked back hair, collar turned",
                       "up, and a pack of cigarettes rolled into the sleeve of his t-shirt.", "",
                       "TALK TO JEB", "DID HE HAVE ANY ENEMIES", "SHOW PHOTO"});
         // The same turn screen drawn again after a pause page is heard whole, not only its new
         // time.
         page.seconds_left = 1490;
         turn_screen(page, north, compass(false, false), "",
                     {"Leaning against a old disgarded oil drum, JEB watches you come.",
                      "The smell of oil around here is strong enough to sting your eyes."});
         wait_at_prompt(page);
         type_command(page, "talk to jeb");
         pause_screen(page,
                      {"I still can't believe what happened. It looked like the car just wouldn't",
                       "stop. Freak accidents like that remind you how short life really is."});
         page.seconds_left = 1480;
         turn_screen(page, north, compass(false, false), "",
                     {"Leaning against a old disgarded oil drum, JEB watches you come.",
                      "The smell of oil around here is strong enough to sting your eyes."});
         wait_at_prompt(page);
         type_command(page, "did he have any enemies");
         pause_screen(
             page,
             {"Not really...well he did get into a fight with Stan once, over a woman",
              "they both liked. That was a long time ago though. They made up and moved", "on."});
     },
     {"screen|25: 0.000\n"
      "The Casebook of Detective Quorlo\n"
      "Written by: J.Q. Tamblyde\n"
      "Episode Fourteen:\n"
      "Grease on the Gravel\n"
      "N\n"
      "If you are stuck just type HELP.\n"
      "Leaning against a old disgarded oil drum, JEB watches you come.\n"
      "The smell of oil around here is strong enough to sting your eyes.",
      "command|EXAMINE JEB",
      "screen|He's your typical modern day greaser. Slicked back hair, collar turned\n"
      "up, and a pack of cigarettes rolled into the sleeve of his t-shirt.\n"
      "TALK TO JEB\n"
      "DID HE HAVE ANY ENEMIES\n"
      "SHOW PHOTO",
      "screen|24:50.000\n"
      "The Casebook of Detective Quorlo\n"
      "Written by: J.Q. Tamblyde\n"
      "Episode Fourteen:\n"
      "Grease on the Gravel\n"
      "N\n"
      "If you are stuck just type HELP.\n"
      "Leaning against a old disgarded oil drum, JEB watches you come.\n"
      "The smell of oil around here is strong enough to sting your eyes.",
      "command|TALK TO JEB",
      "screen|I still can't believe what happened. It looked like the car just wouldn't\n"
      "stop. Freak accidents like that remind you how short life really is.",
      "screen|24:40.000\n"
      "The Casebook of Detective Quorlo\n"
      "Written by: J.Q. Tamblyde\n"
      "Episode Fourteen:\n"
      "Grease on the Gravel\n"
      "N\n"
      "If you are stuck just type HELP.\n"
      "Leaning against a old disgarded oil drum, JEB watches you come.\n"
      "The smell of oil around here is strong enough to sting your eyes.",
      "command|DID HE HAVE ANY ENEMIES",
      "screen|Not really...well he did get into a fight with Stan once, over a woman\n"
      "they both liked. That was a long time ago though. They made up and moved\n"
      "on."}},
    {"the solved case: both pages, then the closing line below the second",
     [](game_page& page) {
         // 1400 seconds: 23 minutes and 20 seconds.
         page.seconds_left = 1400;
         turn_screen(page, north, compass(false, false), "",
                     {"You enter what you think is just a dead end, a narrow strip of gravel",
                      "behind the buildings. It takes you a moment to realize that you are",
                      "not alone: STAN is standing here in silence, so still that you very",
                      "nearly walked right past him."});
         wait_at_prompt(page);
         type_command(page, "present evidence");
         pause_screen(page,
                      {"Just as you are going over the notes, an officer walks up to compare",
                       "what he has found with what you have. The two of you talk the case",
                       "over in low voices, neither of you noticing how nervous Stan has",
                       "become, shifting from foot to foot a few steps behind you.", "",
                       "-I did it.- Stan says suddenly, loud enough for everyone to hear.", "",
                       "From out of nowhere he confessed. You and the officer turn to each",
                       "other, each of you as bewildered as the other.", "",
                       "-You did?- you ask, not quite believing your ears.", "",
                       "-Yeah...I cut the brake line on Fred's car. Just take me in already.-", "",
                       "Before you can even wrap your mind around it, the officer has Stan in",
                       "handcuffs and is leading him away to the squad car.", "",
                       "The others look on as Stan laughs and shouts back over his shoulder", ""});
         // The second page follows the first through a clear, so each is heard as a screen of its
         // own.
         pause_screen(page,
                      {"how he didn't care, and that he only wished he had done it sooner.", "",
                       "-Wow...that's a first.- you mutter as the squad car pulls away.", "",
                       "Such a senseless muder to happen, for a reason that may never really",
                       "be known. You have seen a lot in your years on the force, but this",
                       "goes to show that fact is often stranger than fiction.", "",
                       "Stay Tuned...for another thrilling case from...", "",
                       "The Casebook of Detective Quorlo Episode 15: The Silent Kettle"});
         // Row 25 of the second page is empty, so the closing line adds one row and only that row
         // is heard.
         closing_line(page);
     },
     {"screen|23:20.000\n"
      "The Casebook of Detective Quorlo\n"
      "Written by: J.Q. Tamblyde\n"
      "Episode Fourteen:\n"
      "Grease on the Gravel\n"
      "N\n"
      "If you are stuck just type HELP.\n"
      "You enter what you think is just a dead end, a narrow strip of gravel\n"
      "behind the buildings. It takes you a moment to realize that you are\n"
      "not alone: STAN is standing here in silence, so still that you very\n"
      "nearly walked right past him.",
      "command|PRESENT EVIDENCE",
      "screen|Just as you are going over the notes, an officer walks up to compare\n"
      "what he has found with what you have. The two of you talk the case\n"
      "over in low voices, neither of you noticing how nervous Stan has\n"
      "become, shifting from foot to foot a few steps behind you.\n"
      "-I did it.- Stan says suddenly, loud enough for everyone to hear.\n"
      "From out of nowhere he confessed. You and the officer turn to each\n"
      "other, each of you as bewildered as the other.\n"
      "-You did?- you ask, not quite believing your ears.\n"
      "-Yeah...I cut the brake line on Fred's car. Just take me in already.-\n"
      "Before you can even wrap your mind around it, the officer has Stan in\n"
      "handcuffs and is leading him away to the squad car.\n"
      "The others look on as Stan laughs and shouts back over his shoulder",
      "screen|how he didn't care, and that he only wished he had done it sooner.\n"
      "-Wow...that's a first.- you mutter as the squad car pulls away.\n"
      "Such a senseless muder to happen, for a reason that may never really\n"
      "be known. You have seen a lot in your years on the force, but this\n"
      "goes to show that fact is often stranger than fiction.\n"
      "Stay Tuned...for another thrilling case from...\n"
      "The Casebook of Detective Quorlo Episode 15: The Silent Kettle",
      "screen|Press any key to continue"}},
    {"QUIT: the command, then only the closing line below the turn screen",
     [](game_page& page) {
         at_entrance(page);
         // 'q' is heard as a command; no new screen is drawn before the closing line.
         type_command(page, "q");
         closing_line(page);
     },
     {"screen|29:50.000\n" + entrance_said, "command|Q", "screen|Press any key to continue"}},
    {"the time-out while a command is half typed: no command, the ending, the closing line",
     [](game_page& page) {
         at_entrance(page);
         // Typed without Enter, so 'LOO' stays in the echo and no command is heard.
         type_command(page, "loo", false);
         // The ending replaces the turn screen through a clear, with the unfinished command still
         // unsaid.
         page.clear();
         page.print("All is lost as Fred's memory fades away like tire smoke on the wind.");
         page.print("The three friends that may have killed an innocent man walk away with");
         page.print("their freedom. The case goes cold, and in time it is simply forgotten.");
         page.passes(8);
         closing_line(page);
     },
     {"screen|29:50.000\n" + entrance_said,
      "screen|All is lost as Fred's memory fades away like tire smoke on the wind.\n"
      "The three friends that may have killed an innocent man walk away with\n"
      "their freedom. The case goes cold, and in time it is simply forgotten.",
      "screen|Press any key to continue"}},
    {"a command entered in the pass where its screen settles is still said",
     [](game_page& page) {
         page.seconds_left = 1790;
         entrance(page);
         // Two passes, then 'e' and Enter; the four passes that follow reach the sixth pass since
         // the draw, where the screen settles with the command already taken.
         page.entry_pass(false);
         page.entry_pass(false);
         press('e');
         press(enter);
         for (std::int32_t i = 0; i < 4; ++i) {
             page.entry_pass(false);
         }
         page.seconds_left = 1780;
         // The entrance drawn again with a new time: after the command, only the time row is
         // heard.
         entrance(page);
         wait_at_prompt(page);
     },
     {"screen|29:50.000\n" + entrance_said, "command|E", "screen|29:40.000"}},
    {"the Enter that closed a pause screen, thrown away at the prompt, makes no command",
     [](game_page& page) {
         at_entrance(page);
         type_command(page, "help");
         pause_screen(page, help_lines);
         // The pause took the keystroke; the key hits of Enter wait for the next prompt,
         // whose discard takes them before the echo.
         press(enter);
         page.seconds_left = 1770;
         entrance(page);
         // Takes every waiting key hit, as the prompt's discard would, before the first echo is
         // drawn.
         while (next_key_hit() != 0) {
         }
         wait_at_prompt(page);
         // An unfinished 'loo' then the ending: the only command heard is the earlier HELP.
         type_command(page, "loo", false);
         page.clear();
         page.print("All is lost as Fred's memory fades away like tire smoke on the wind.");
         page.passes(8);
     },
     {"screen|29:50.000\n" + entrance_said, "command|HELP", "screen|" + help_said,
      "screen|29:30.000\n" + entrance_said,
      "screen|All is lost as Fred's memory fades away like tire smoke on the wind."}},
    {"a screen answered before it settled is said before the command",
     [](game_page& page) {
         page.seconds_left = 1790;
         entrance(page);
         // One pass, then 'e' and Enter, and three more: four passes, 99 ms after the draw, short
         // of the sixth pass where the screen would settle.
         page.entry_pass(false);
         press('e');
         press(enter);
         for (std::int32_t i = 0; i < 3; ++i) {
             page.entry_pass(false);
         }
         page.seconds_left = 1780;
         // The new screen arrives before the old one settled; the old one is still heard first,
         // then the command, then the new place.
         turn_screen(page, "", compass(true, false), south,
                     {"The large empty stands loom over you, and you cannot shake the eerie",
                      "feeling of being watched. The high sun gives the place a western feel."});
         wait_at_prompt(page);
     },
     {"screen|29:50.000\n" + entrance_said, "command|E",
      "screen|29:40.000\n"
      "W +\n"
      "S\n"
      "The large empty stands loom over you, and you cannot shake the eerie\n"
      "feeling of being watched. The high sun gives the place a western feel."}},
    {"a fast typist: an echo standing when the screen settles is not said",
     [](game_page& page) {
         entrance(page);
         // After one pass 'l' is pressed, and its echo is on the page before the sixth pass; the
         // screen heard still ends at the description.
         page.entry_pass(false);
         press('l');
         for (std::int32_t i = 0; i < 10; ++i) {
             page.entry_pass(false);
         }
     },
     {"screen|30: 0.000\n" + entrance_said}},
    {"a screen that grows says only its new rows",
     [](game_page& page) {
         page.clear();
         // Each print adds rows below the earlier ones without a clear; after each 8 passes only
         // the new rows are heard, the blank row left out.
         page.print("INVENTORY...");
         page.passes(8);
         page.print("");
         page.print("A pair of wire cutters.");
         page.passes(8);
         page.print("A torn photo of a group of friends.");
         page.passes(8);
     },
     {"screen|INVENTORY...", "screen|A pair of wire cutters.",
      "screen|A torn photo of a group of friends."}},
    {"a screen drawn in passes closer than the settling time is said once, whole",
     [](game_page& page) {
         page.clear();
         page.print("EAST");
         // 66 ms between the first row and the rest is too short to settle, so the page is heard
         // once with both lines.
         page.passes(2);
         page.print("");
         page.print("PRESS ANY KEY...");
         page.passes(8);
     },
     {"screen|EAST\nPRESS ANY KEY..."}},
    {"the closing line answered at once is said at the end of the process, and only once",
     [](game_page& page) {
         at_entrance(page);
         page.put(25, 1, "Press any key to continue");
         // A single pass, so the closing line has not settled when the reading is finished.
         page.pass();
         // The first call says the pending line; the second finds nothing left and adds no
         // reading.
         finish_screen_reading();
         finish_screen_reading();
     },
     {"screen|29:50.000\n" + entrance_said, "screen|Press any key to continue"}},
    {"an ending page answered at once is said whole at the end of the process",
     [](game_page& page) {
         at_entrance(page);
         page.clear();
         page.print("Fred's killer is behind bars.");
         page.print("");
         page.print("PRESS ANY KEY...");
         // Two passes, 66 ms, then finish: the page that has not settled yet is heard whole.
         page.passes(2);
         finish_screen_reading();
     },
     {"screen|29:50.000\n" + entrance_said,
      "screen|Fred's killer is behind bars.\nPRESS ANY KEY..."}},
    {"a blank screen answered at once is said blank at the end of the process",
     [](game_page& page) {
         at_entrance(page);
         page.clear();
         // A clear with nothing printed, given one pass before finish, is heard as the blank
         // sentence.
         page.pass();
         finish_screen_reading();
     },
     {"screen|29:50.000\n" + entrance_said, "screen|(The screen is blank.)"}},
    {"a screen of decoration alone is blank",
     [](game_page& page) {
         page.clear();
         // Only a bar of underscores and a dash-star-dash mark; no words remain, so the page is
         // heard as blank.
         page.put(3, 20, "________________");
         page.put(12, 39, "-*-");
         page.passes(8);
     },
     {"screen|(The screen is blank.)"}},
    {"the time asked for: the clock as it stands, or a sentence where there is none",
     [](game_page& page) {
         at_entrance(page);
         // An empty command without Enter makes a single ticking pass, moving the clock to
         // 1789.967 seconds, drawn as 29:49.967.
         type_command(page, "", false);
         // Asked for at the prompt; the next entry pass gives the clock standing on the page,
         // heard as a time reading.
         request_time_reading();
         page.entry_pass(false);
         type_command(page, "help");
         pause_screen(page, help_lines);
         // Asked for on the help page, which has no clock, so the sentence is heard in place of a
         // time.
         request_time_reading();
         page.pass();
     },
     {"screen|29:50.000\n" + entrance_said, "time|29:49.967", "command|HELP", "screen|" + help_said,
      "time|The clock shows at the next prompt."}},
};

// SetUp runs before each test; the case loop repeats the reset, clock and listener for each case.
class screen_reading : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts the headless keyboard before any key is pressed.
        start_headless_keyboard();
        heard.clear();
        // Fake time starts at 1000 ms and is then moved only by passes.
        fake_now_ms = 1000;
        set_screen_reading_clock_for_tests(fake_clock);
        add_reading_listener(listen);
    }
};

}  // namespace

TEST_F(screen_reading, says_each_kind_of_screen_once) {
    for (const stream_case& c : cases) {
        // The reset leaves no listener, as with_no_listener_nothing_is_kept shows, so the clock
        // and listener are installed again after it.
        reset_screen_reading_for_tests();
        set_screen_reading_clock_for_tests(fake_clock);
        add_reading_listener(listen);
        game_page page;
        c.play(page);
        // The case name goes with a failed comparison, and the later cases still run.
        EXPECT_EQ(heard, c.expected) << c.name;
        // Cleared so the next case is compared only with its own readings.
        heard.clear();
    }
}

TEST_F(screen_reading, decoration_is_left_out_and_words_kept) {
    // One row of text and the words spoken_row_text should make of it.
    struct row_case {
        std::string row;
        std::string_view said;
    };
    const row_case rows_said[] = {
        {"                       ________________________________", ""},
        {"                      /The Casebook of Detective Quorlo\\",
         "The Casebook of Detective Quorlo"},
        {"                      /Written by: J.Q. Tamblyde       \\", "Written by: J.Q. Tamblyde"},
        {"                      /________________________________\\", ""},
        {compass(true, true), "W + E"},
        {compass(false, false), ""},
        {"Stay Tuned...for another thrilling case from...",
         "Stay Tuned...for another thrilling case from..."},
        {"Not really... well", "Not really... well"},
        {"-I did it.- Stan says", "-I did it.- Stan says"},
        {"and/or 1/2", "and/or 1/2"},
        {"  2:-0.300", "2:-0.300"},
        {"> ", ""},
        // CP437 line drawing: a double frame and a single bar round a word.
        {"\xC9\xCD\xCD\xCD\xCD\xBB", ""},
        {"\xB3 Name \xB3", "Name"},
        // Accented letters come out as UTF-8.
        {"caf\x82 \x81"
         "ber",
         "caf\xC3\xA9 \xC3\xBC"
         "ber"},
    };
    // Each row is padded to 80 columns with spaces and given as one byte per column, not as the
    // two-byte cells of a pass.
    for (const row_case& c : rows_said) {
        std::string row(c.row);
        row.resize(columns, ' ');
        EXPECT_EQ(spoken_row_text(reinterpret_cast<const std::uint8_t*>(row.data()), columns),
                  c.said)
            << c.row;
    }
}

TEST_F(screen_reading, with_no_listener_nothing_is_kept) {
    reset_screen_reading_for_tests();
    game_page page;
    entrance(page);
    wait_at_prompt(page);
    // With no listener the reader reports it is not wanted and counts no settled screens, even
    // after a full draw and 8 passes.
    EXPECT_FALSE(screen_reading_wanted());
    EXPECT_EQ(screens_settled(), 0u);
}
