// SPDX-License-Identifier: GPL-2.0-or-later
// The narrative passages against the frame each must fit: their place, line count, opening
// words and line lengths. The longest line of each kind is printed for the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/command_texts.h"
#include "game/conversation_texts.h"
#include "game/ending_texts.h"
#include "game/location_texts.h"
#include "game/opening_texts.h"
#include "game/turn_texts.h"
#include "runtime/screen/screen_tables.h"

namespace {

bool starts_with(std::string_view text, std::string_view opening) {
    return text.substr(0, opening.size()) == opening;
}

// Checks every line against limit and reports the longest.
void check_lengths(const char* kind, const std::vector<std::string_view>& lines,
                   std::size_t limit) {
    std::size_t longest = 0;
    for (std::string_view line : lines) {
        EXPECT_LE(line.size(), limit) << kind << ": " << line;
        longest = std::max(longest, line.size());
    }
    std::cout << kind << ": " << lines.size() << " lines, longest " << longest
              << " characters (limit " << limit << ")\n";
}

template <typename Lines>
std::vector<std::string_view> all(const Lines& lines) {
    return std::vector<std::string_view>(lines.begin(), lines.end());
}

}  // namespace

TEST(narrative, introduction_paragraphs_and_line_lengths) {
    // The introduction as runs of lines: empty ones (an empty opening word) and paragraphs
    // (their opening words), each with its number of lines.
    struct run {
        std::size_t lines;
        std::string_view opening;
    };
    const std::vector<run> expected = {
        {2, ""}, {7, "A recent murder at a race track?"},
        {1, ""}, {3, "Your at Peacock raceways"},
        {1, ""}, {4, "You are standing a few feet away"},
        {2, ""}, {1, "Press any key to Continue..."},
    };
    std::vector<run> found;
    for (std::string_view line : introduction) {
        const bool empty = line.empty();
        if (found.empty() || found.back().opening.empty() != empty) {
            found.push_back({0, line});
        }
        ++found.back().lines;
    }
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].lines, expected[i].lines) << "run " << i;
        EXPECT_TRUE(starts_with(found[i].opening, expected[i].opening)) << "run " << i;
    }
    EXPECT_EQ(introduction.back(), "Press any key to Continue...");
    check_lengths("introduction", all(introduction), 76);
}

TEST(narrative, location_descriptions_and_line_lengths) {
    struct frame {
        std::size_t lines;
        std::string_view opening;
    };
    const frame frames[] = {
        {2, "You are standing at the entranceway"},
        {2, "The large empty stands"},
        {3, "A warm breeze passes by you."},
        {2, "You see an older looking"},
        {2, "You are standing before a large chain link fence."},
        {1, "You are walking down a paved path"},
        {2, "Faintly, you can hear someone talking"},
        {2, "Leaning against a old disgarded oil drum,"},
        {2, "A large cement barrier"},
        {3, "You walk onto the track"},
        {4, "You enter what you think is just a dead end,"},
    };
    std::vector<std::string_view> lines;
    for (std::size_t i = 0; i < location_descriptions.size(); ++i) {
        const auto& text = location_descriptions[i];
        ASSERT_EQ(text.size(), frames[i].lines) << "location " << i + 1;
        EXPECT_TRUE(starts_with(text[0], frames[i].opening)) << "location " << i + 1;
        lines.insert(lines.end(), text.begin(), text.end());
    }
    EXPECT_TRUE(starts_with(location_descriptions[3][1], "BENNY is is sitting"));
    // The people are named in capitals where they are found.
    const std::pair<std::size_t, std::string_view> named[] = {
        {4, "BENNY"}, {8, "JEB"}, {10, "FRED"}, {11, "STAN"}};
    for (const auto& [location, name] : named) {
        bool found = false;
        for (std::string_view line : location_descriptions[location - 1]) {
            found = found || line.find(name) != std::string_view::npos;
        }
        EXPECT_TRUE(found) << name;
    }
    check_lengths("location descriptions", lines, 70);
}

TEST(narrative, conversation_replies_and_line_lengths) {
    std::vector<std::string_view> lines;
    for (const conversation& entry : conversations) {
        EXPECT_FALSE(entry.lines.empty()) << entry.phrase;
        for (std::string_view line : entry.lines) {
            lines.push_back(line);
        }
    }
    check_lengths("conversation replies", lines, 74);
}

TEST(narrative, item_descriptions_open_with_their_words) {
    EXPECT_TRUE(starts_with(wire_cutters_description, "A grease stained pair"));
    EXPECT_TRUE(starts_with(torn_photo_description, "A torn photo of a group of friend."));
}

TEST(narrative, solved_ending_pages_and_line_lengths) {
    ASSERT_EQ(solved_page_one.size(), 19u);
    ASSERT_EQ(solved_page_two.size(), 11u);
    const std::pair<std::size_t, std::string_view> page_one[] = {
        {0, "Just as you are going over the notes"},
        {5, "-I did it.-"},
        {7, "From out of nowhere he confessed"},
        {10, "-You did?-"},
        {12, "-Yeah...I cut"},
        {14, "Before you can even wrap your mind around it"},
        {17, "The others look on"},
    };
    for (const auto& [index, opening] : page_one) {
        EXPECT_TRUE(starts_with(solved_page_one[index], opening)) << opening;
    }
    for (std::size_t i : {4u, 6u, 9u, 11u, 13u, 16u, 18u}) {
        EXPECT_TRUE(solved_page_one[i].empty()) << "page one, line " << i;
    }
    EXPECT_TRUE(starts_with(solved_page_two[0], "how he didn't care"));
    EXPECT_TRUE(starts_with(solved_page_two[2], "-Wow...that's a first."));
    EXPECT_TRUE(starts_with(solved_page_two[4], "Such a senseless muder to happen,"));
    EXPECT_EQ(solved_page_two[8], "Stay Tuned...for another thrilling case from...");
    EXPECT_EQ(solved_page_two[10],
              "The Casebook of Detective Quorlo Episode 15: The Silent Kettle");
    for (std::size_t i : {1u, 3u, 7u, 9u}) {
        EXPECT_TRUE(solved_page_two[i].empty()) << "page two, line " << i;
    }
    std::vector<std::string_view> lines = all(solved_page_one);
    lines.insert(lines.end(), solved_page_two.begin(), solved_page_two.end());
    check_lengths("solved ending", lines, 71);
}

TEST(narrative, time_out_lines_open_with_their_words) {
    EXPECT_TRUE(starts_with(time_out_text[0], "All is lost as Fred"));
    EXPECT_TRUE(starts_with(time_out_text[1], "The three friends that"));
    EXPECT_TRUE(starts_with(time_out_text[2], "their freedom. The case"));
}

namespace {

// The text page every screen is printed on.
constexpr std::size_t screen_columns = default_geometry.columns;
constexpr std::size_t screen_rows = default_geometry.rows;

// One screen as the game prints it after a clear: its lines from row 1, each with a new
// line, and then possibly a prompt that stays on the row the last new line led to.
struct printed_screen {
    std::string name;
    std::vector<std::string> lines;
};

template <typename Lines>
void add_lines(printed_screen& screen, const Lines& lines) {
    screen.lines.insert(screen.lines.end(), lines.begin(), lines.end());
}

// Every screen of the game, built from the texts the game prints on it.
std::vector<printed_screen> every_screen() {
    std::vector<printed_screen> screens;
    printed_screen opening{"introduction", {}};
    add_lines(opening, introduction);
    screens.push_back(opening);

    // The turn screen of each location: three empty rows, the title card, the compass with
    // every direction open (the widest it gets), the help hint between empty rows, and the
    // description; the prompt follows on the next row.
    const std::string compass_edge = std::string(compass_indent, ' ') + "N";
    const std::string compass_middle = std::string(compass_west_arm) + "W" +
                                       std::string(compass_centre) + "E" +
                                       std::string(compass_east_arm);
    for (std::size_t i = 0; i < location_descriptions.size(); ++i) {
        printed_screen turn{"turn screen of location " + std::to_string(i + 1), {"", "", ""}};
        add_lines(turn, title_card);
        add_lines(turn, std::vector<std::string>{compass_edge, compass_middle, compass_edge, "",
                                                 std::string(help_hint), ""});
        add_lines(turn, location_descriptions[i]);
        screens.push_back(turn);

        printed_screen look{"exits of location " + std::to_string(i + 1), {}};
        add_lines(look, std::vector<std::string_view>{exit_hint_texts[i], "", press_any_key});
        screens.push_back(look);
    }

    printed_screen help{"help", {}};
    add_lines(help, help_screen);
    screens.push_back(help);
    printed_screen inventory{"inventory", {}};
    add_lines(inventory, std::vector<std::string_view>{inventory_heading, "", wire_cutters_entry,
                                                       torn_photo_entry, "", press_any_key});
    screens.push_back(inventory);
    for (std::string_view description : {wire_cutters_description, torn_photo_description}) {
        screens.push_back({"item: " + std::string(description), {std::string(description)}});
    }
    for (const conversation& entry : conversations) {
        printed_screen reply{std::string(entry.phrase), {}};
        add_lines(reply, entry.lines);
        screens.push_back(reply);
    }
    printed_screen page_one{"solved ending, page one", {}};
    add_lines(page_one, solved_page_one);
    screens.push_back(page_one);
    printed_screen page_two{"solved ending, page two", {}};
    add_lines(page_two, solved_page_two);
    screens.push_back(page_two);
    printed_screen time_out{"time-out ending", {}};
    add_lines(time_out, time_out_text);
    screens.push_back(time_out);
    return screens;
}

}  // namespace

// What the player sees of every screen is what was written: no line wraps onto the next
// row, and no screen scrolls its first rows away (the new line after the bottom row would).
TEST(narrative, every_screen_fits_the_page_without_wrapping_or_scrolling) {
    for (const printed_screen& screen : every_screen()) {
        EXPECT_LE(screen.lines.size(), screen_rows - 1) << screen.name;
        for (const std::string& line : screen.lines) {
            EXPECT_LE(line.size(), screen_columns) << screen.name << ": " << line;
            // A control character would move the cursor in ways the count above ignores.
            EXPECT_TRUE(
                std::all_of(line.begin(), line.end(), [](char c) { return c >= ' ' && c <= '~'; }))
                << screen.name << ": " << line;
        }
    }
}

namespace {

// Every text the player can read, one line per entry.
std::vector<std::string_view> every_player_text() {
    std::vector<std::string_view> lines = all(introduction);
    auto add = [&](auto texts) { lines.insert(lines.end(), texts.begin(), texts.end()); };
    add(title_card);
    add(exit_hint_texts);
    for (const auto& description : location_descriptions) {
        add(description);
    }
    for (const conversation& entry : conversations) {
        add(entry.lines);
    }
    add(help_screen);
    add(solved_page_one);
    add(solved_page_two);
    add(time_out_text);
    for (std::string_view line :
         {help_hint, press_any_key, inventory_heading, wire_cutters_entry, torn_photo_entry,
          wire_cutters_description, torn_photo_description}) {
        lines.push_back(line);
    }
    return lines;
}

// The words of a line in lower case, split at everything that is not a letter.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words(1);
    for (char c : line) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            words.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!words.back().empty()) {
            words.emplace_back();
        }
    }
    return words;
}

}  // namespace

// The game is written in American English: none of these British forms may slip in.
TEST(narrative, american_spelling_throughout) {
    const std::vector<std::string> british = {
        "colour",     "colours",   "coloured",  "grey",      "tyre",      "tyres",      "kerb",
        "petrol",     "realise",   "realised",  "realising", "recognise", "recognised", "organise",
        "organised",  "apologise", "centre",    "metre",     "metres",    "theatre",    "favour",
        "favourite",  "honour",    "neighbour", "behaviour", "harbour",   "rumour",     "travelled",
        "travelling", "cancelled", "towards",   "whilst",    "amongst",   "licence",    "defence",
        "offence",    "programme", "cheque",    "aluminium",
    };
    std::size_t checked = 0;
    for (std::string_view line : every_player_text()) {
        for (const std::string& word : words_of(line)) {
            EXPECT_EQ(std::find(british.begin(), british.end(), word), british.end())
                << "British spelling \"" << word << "\" in: " << line;
            checked += word.empty() ? 0u : 1u;
        }
    }
    EXPECT_GT(checked, 1000u);
}

// The body is where every text puts it: still pinned inside the wreck, out of sight, while
// the coroner's men work to free it. It is never carried off before the player arrives.
TEST(narrative, the_body_stays_inside_the_wreck) {
    for (std::string_view line : every_player_text()) {
        EXPECT_EQ(line.find("stretcher"), std::string_view::npos) << line;
    }
    auto mentions = [](const auto& texts, std::string_view words) {
        std::string joined;
        for (std::string_view line : texts) {
            joined += std::string(line) + " ";
        }
        return joined.find(words) != std::string::npos;
    };
    EXPECT_TRUE(mentions(introduction, "cut the body free"));
    EXPECT_TRUE(mentions(race_track_text, "body still pinned inside"));
    EXPECT_TRUE(mentions(examine_fred_text, "It is pinned inside the crumpled car"));
}
