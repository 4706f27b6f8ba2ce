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
    ASSERT_EQ(introduction.size(), 21u);
    const std::vector<std::size_t> blank = {0, 1, 9, 13, 18, 19};
    for (std::size_t i : blank) {
        EXPECT_TRUE(introduction[i].empty()) << "line " << i;
    }
    for (std::size_t i = 0; i < introduction.size(); ++i) {
        if (std::find(blank.begin(), blank.end(), i) == blank.end()) {
            EXPECT_FALSE(introduction[i].empty()) << "line " << i;
        }
    }
    EXPECT_TRUE(starts_with(introduction[2], "A recent murder at a race track?"));
    EXPECT_TRUE(starts_with(introduction[10], "Your at Peacock raceways"));
    EXPECT_TRUE(starts_with(introduction[14], "You are standing a few feet away"));
    EXPECT_EQ(introduction[20], "Press any key to Continue...");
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

TEST(narrative, item_descriptions_are_sixty_three_characters) {
    EXPECT_EQ(wire_cutters_description.size(), 63u);
    EXPECT_EQ(torn_photo_description.size(), 63u);
    EXPECT_TRUE(starts_with(wire_cutters_description, "A grease stained pair"));
    EXPECT_TRUE(starts_with(torn_photo_description, "A torn photo of a group of friend."));
    std::cout << "item descriptions: " << wire_cutters_description.size() << " and "
              << torn_photo_description.size() << " characters (exactly 63)\n";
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

TEST(narrative, time_out_lines_are_sixty_eight_to_seventy_characters) {
    EXPECT_TRUE(starts_with(time_out_text[0], "All is lost as Fred"));
    EXPECT_TRUE(starts_with(time_out_text[1], "The three friends that"));
    EXPECT_TRUE(starts_with(time_out_text[2], "their freedom. The case"));
    EXPECT_EQ(time_out_text[0].size(), 68u);
    EXPECT_EQ(time_out_text[1].size(), 69u);
    EXPECT_EQ(time_out_text[2].size(), 70u);
    std::cout << "time-out lines: " << time_out_text[0].size() << ", " << time_out_text[1].size()
              << ", " << time_out_text[2].size() << " characters (exactly 68, 69, 70)\n";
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
