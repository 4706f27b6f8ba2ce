// SPDX-License-Identifier: GPL-2.0-or-later
// Screen reading. The producer hands over the display page's cells whenever a pass finds
// them changed, and calls settle_screen_reading at the end of every pass (about 30 a
// second in every mode, and on the program thread during manual presentation), so the
// stream needs no timer or thread of its own:
//
//   page cells -> changes sorted into ticking, echo and content -> settled? -> rows that
//   differ from the screen said before -> CP437 to UTF-8, decoration left out -> listeners
//
// A screen is new when the page was cleared (screen_control counts the clears of the page
// on show): then every row that differs from the screen said before is said, which is how
// a command the game does not know (the same turn screen drawn again) says only the new
// time. Without a clear, a change of content (a screen that grows) says its changed rows
// but never those where only the clock moved.
//
// The clock is recognised by what it is made of, not where it stands: a row change in which
// every differing cell holds a digit, a space or one of "-.:" both before and after ticks
// (the clock can show negative seconds, "2:-0.300"). The player's echo is recognised by how
// it grows: one row whose text before and after, trailing spaces aside, is a prefix of the
// other, the difference letters and spaces, while the program takes key hits. Neither kind
// of change keeps a screen from settling, and neither is said; the echo is masked from the
// column it started at, so that a fast typist's "> L" standing when the screen settles is
// said as ">" (and then not at all, having no letter). The echo that stands when the page
// is cleared after an Enter was taken is the player's command.
#include "runtime/display/screen_reading.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "runtime/common/shared_access.h"
#include "runtime/core/clock.h"
#include "runtime/core/run_flags.h"
#include "runtime/core/wakeups.h"
#include "runtime/display/cp437_unicode.h"
#include "runtime/keyboard/key_reading.h"
#include "runtime/screen/image.h"

namespace {

constexpr std::size_t most_listeners = 4;

// How long a screen must stand without a change of content to be said. The game's passes
// are 33 ms apart and a screen being drawn never pauses between its rows for anything like
// this long, so a screen is never said half drawn; and a reader should start within a
// blink of the screen appearing, which 150 ms still is.
constexpr std::int64_t settle_ms = 150;

// Runs of one character at least this long, in a word of no letter or digit, are
// decoration (the title card's rules, the compass's arms); "..." alone stays prose.
constexpr std::size_t decoration_run = 3;

constexpr std::string_view no_clock_sentence = "The clock shows at the next prompt.";
// Said for a new screen with nothing to read on it, as a screen reader says "blank" for an
// empty line: silence would leave the player to guess whether the game waits for a key.
constexpr std::string_view blank_screen_sentence = "(The screen is blank.)";

struct screen_reading_state {
    std::array<std::atomic<reading_listener>, most_listeners> listeners{};
    std::atomic<std::int32_t> listener_count{0};
    std::atomic<bool> time_requested{false};
    std::atomic<std::int64_t (*)()> now_ms{nullptr};
    std::atomic<std::uint32_t> settlings{0};

    // The rest is touched only by whichever thread runs produce_frame; the hand-over of
    // presentation keeps that to one thread at a time.
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    // The characters of the page as last handed over, and as last said (echo masked).
    std::vector<std::uint8_t> characters;
    std::vector<std::uint8_t> said_characters;
    // One row's characters as handed over, kept so that a pass allocates nothing.
    std::vector<std::uint8_t> row;
    // Each row's text as last said ("" when it had nothing to say).
    std::vector<std::string> said_rows;
    // Per row, the column the player's echo starts at; -1 where there is none.
    std::vector<std::int32_t> echo_start;
    // The row the clock ticks in, -1 before it ticked on this screen.
    std::int32_t clock_row = -1;
    std::uint32_t clears_seen = 0;
    // The key hits taken as counted at the end of the last two passes: an echo drawn in
    // a pass shows the key the pass before took.
    std::array<std::uint32_t, 2> hits_seen{};
    // The Enters taken at the end of the last two passes, and as counted two passes before
    // the echo first showed on this screen: the Enter of the command comes after that, the
    // one the prompt's discard of typed-ahead keys threw away (a pause screen closed with
    // Enter leaves its key hit behind) before it.
    std::array<std::uint32_t, 2> enters_seen{};
    // Keys (hits and keystrokes) the program had taken at the last change of content: a
    // screen on which it took keys since was answered, and is said even when the answer
    // came before it settled.
    std::uint32_t keys_at_change = 0;
    std::uint32_t enters_before_echo = 0;
    bool echo_seen = false;
    bool new_screen = false;
    bool unsaid = false;
    std::int64_t last_change_ms = 0;
};

// Never destroyed: the producer may still be reading while another thread ends the process.
screen_reading_state& reading = *new screen_reading_state{};

std::int64_t now() {
    std::int64_t (*clock)() = reading.now_ms.load();
    return clock != nullptr ? clock() : clock_ms();
}

void tell(reading_kind kind, std::string_view text) {
    const std::int32_t count = reading.listener_count.load();
    for (std::int32_t i = 0; i < count; ++i) {
        if (reading_listener listener = reading.listeners[static_cast<std::size_t>(i)].load()) {
            listener(kind, text);
        }
    }
}

bool is_blank(std::uint8_t c) {
    return c == ' ' || c == 0 || c == 255;
}

bool is_letter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0xA5) ||
           (c >= 0xE0 && c <= 0xEB);
}

bool is_letter_or_digit(std::uint8_t c) {
    return is_letter(c) || (c >= '0' && c <= '9');
}

bool is_clock_character(std::uint8_t c) {
    return is_blank(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

// CP437's single and double line-drawing characters and blocks.
bool is_line_drawing(std::uint8_t c) {
    return c >= 0xB0 && c <= 0xDF;
}

// Frame characters that stand at a word's edge only as decoration.
bool is_frame_edge(std::uint8_t c) {
    return c == '/' || c == '\\' || c == '|' || is_line_drawing(c);
}

// Where row starts in a page of width columns.
std::size_t row_offset(std::int32_t row, std::int32_t columns) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
}

const std::uint8_t* row_of(const std::vector<std::uint8_t>& characters, std::int32_t row) {
    return characters.data() + row_offset(row, reading.columns);
}

std::size_t trimmed_length(const std::uint8_t* row, std::int32_t columns) {
    std::size_t length = static_cast<std::size_t>(columns);
    while (length > 0 && is_blank(row[length - 1])) {
        --length;
    }
    return length;
}

bool ticks(const std::uint8_t* before, const std::uint8_t* after, std::int32_t columns) {
    for (std::int32_t c = 0; c < columns; ++c) {
        if (before[c] != after[c] &&
            (!is_clock_character(before[c]) || !is_clock_character(after[c]))) {
            return false;
        }
    }
    return true;
}

// The first column where the echo changed, or -1 when the change is not an echo.
std::int32_t echo_column(const std::uint8_t* before, const std::uint8_t* after,
                         std::int32_t columns) {
    const std::size_t before_length = trimmed_length(before, columns);
    const std::size_t after_length = trimmed_length(after, columns);
    const std::size_t shorter = std::min(before_length, after_length);
    // A row drawn where there was none is a screen being drawn, not an echo.
    if (shorter == 0 || !std::equal(before, before + shorter, after)) {
        return -1;
    }
    const std::uint8_t* longer = before_length > after_length ? before : after;
    const std::size_t longest = std::max(before_length, after_length);
    for (std::size_t c = shorter; c < longest; ++c) {
        if (!is_letter(longer[c]) && !is_blank(longer[c])) {
            return -1;
        }
    }
    return static_cast<std::int32_t>(shorter);
}

void append_utf8(std::string& out, std::uint8_t c) {
    const std::uint32_t code = cp437_unicode[c];
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool is_decoration_word(const std::uint8_t* word, std::size_t length) {
    std::size_t run = 0;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (is_letter_or_digit(word[i])) {
            return false;
        }
        run = i > 0 && word[i] == word[i - 1] ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    return longest >= decoration_run;
}

}  // namespace

std::string spoken_row_text(const std::uint8_t* characters, std::int32_t columns) {
    std::string text;
    bool any_letter_or_digit = false;
    std::int32_t c = 0;
    while (c < columns) {
        if (is_blank(characters[c])) {
            ++c;
            continue;
        }
        std::int32_t end = c;
        while (end < columns && !is_blank(characters[end])) {
            ++end;
        }
        const std::uint8_t* word = characters + c;
        std::size_t length = static_cast<std::size_t>(end - c);
        c = end;
        if (is_decoration_word(word, length)) {
            continue;
        }
        while (length > 0 && is_frame_edge(word[0])) {
            ++word;
            --length;
        }
        while (length > 0 && is_frame_edge(word[length - 1])) {
            --length;
        }
        if (length == 0) {
            continue;
        }
        if (!text.empty()) {
            text += ' ';
        }
        for (std::size_t i = 0; i < length; ++i) {
            any_letter_or_digit = any_letter_or_digit || is_letter_or_digit(word[i]);
            append_utf8(text, word[i]);
        }
    }
    return any_letter_or_digit ? text : std::string();
}

namespace {

std::uint32_t keys_taken() {
    return key_hits_taken() + keystrokes_taken();
}

void forget_echo_and_clock() {
    std::fill(reading.echo_start.begin(), reading.echo_start.end(), -1);
    reading.echo_seen = false;
    reading.clock_row = -1;
}

// The echo standing now, from where it started; "" when none was seen on this screen.
std::string standing_echo() {
    for (std::int32_t r = 0; r < reading.rows; ++r) {
        const std::int32_t start = reading.echo_start[static_cast<std::size_t>(r)];
        if (start >= 0) {
            const std::uint8_t* row = row_of(reading.characters, r);
            const auto length = static_cast<std::int32_t>(trimmed_length(row, reading.columns));
            std::string text;
            for (std::int32_t c = start; c < length; ++c) {
                append_utf8(text, row[c]);
            }
            const std::size_t first = text.find_first_not_of(' ');
            return first == std::string::npos ? std::string() : text.substr(first);
        }
    }
    return std::string();
}

void resize(std::int32_t columns, std::int32_t rows) {
    const auto cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    reading.columns = columns;
    reading.rows = rows;
    reading.characters.assign(cells, ' ');
    reading.said_characters.assign(cells, ' ');
    reading.said_rows.assign(static_cast<std::size_t>(rows), std::string());
    reading.echo_start.assign(static_cast<std::size_t>(rows), -1);
    reading.clock_row = -1;
}

void say_screen() {
    const bool new_screen = reading.new_screen;
    bool anything_to_say = false;
    std::string said;
    std::vector<std::uint8_t> masked(static_cast<std::size_t>(reading.columns));
    for (std::int32_t r = 0; r < reading.rows; ++r) {
        const std::uint8_t* row = row_of(reading.characters, r);
        std::copy_n(row, reading.columns, masked.begin());
        const std::int32_t start = reading.echo_start[static_cast<std::size_t>(r)];
        if (start >= 0) {
            std::fill(masked.begin() + start, masked.end(), ' ');
        }
        std::uint8_t* said_row = reading.said_characters.data() + row_offset(r, reading.columns);
        if (!reading.new_screen && ticks(said_row, masked.data(), reading.columns)) {
            continue;
        }
        std::copy(masked.begin(), masked.end(), said_row);
        std::string text = spoken_row_text(masked.data(), reading.columns);
        anything_to_say = anything_to_say || !text.empty();
        std::string& said_text = reading.said_rows[static_cast<std::size_t>(r)];
        if (text == said_text) {
            continue;
        }
        if (!text.empty()) {
            if (!said.empty()) {
                said += '\n';
            }
            said += text;
        }
        said_text = std::move(text);
    }
    reading.new_screen = false;
    reading.unsaid = false;
    if (new_screen && !anything_to_say) {
        tell(reading_kind::screen, blank_screen_sentence);
    } else if (!said.empty()) {
        tell(reading_kind::screen, said);
    }
}

// An Enter taken since the echo first showed, with an echo standing, was the player's
// command, said when the page is cleared or its content changes next (QUIT prints below
// the turn screen without a clear). A time-out that clears while a command is half typed
// took no Enter and says none.
void say_command_if_entered() {
    if (reading.echo_seen && enter_hits_taken() != reading.enters_before_echo) {
        const std::string command = standing_echo();
        if (!command.empty()) {
            tell(reading_kind::command, command);
        }
        reading.echo_seen = false;
    }
}

// A clear since the last look makes the next settled screen a new one.
void note_clears(std::int64_t time) {
    const std::uint32_t clears = screen_pages.display_page_clears.load();
    if (clears == reading.clears_seen) {
        return;
    }
    reading.clears_seen = clears;
    // A fast player answers a screen before it has settled; it was seen, so it is said.
    if (reading.unsaid && keys_taken() != reading.keys_at_change && reading.columns > 0) {
        say_screen();
    }
    say_command_if_entered();
    forget_echo_and_clock();
    reading.new_screen = true;
    reading.unsaid = true;
    reading.last_change_ms = time;
    reading.keys_at_change = keys_taken();
}

void say_time() {
    std::string text;
    if (reading.clock_row >= 0) {
        text = spoken_row_text(row_of(reading.characters, reading.clock_row), reading.columns);
    }
    tell(reading_kind::time, text.empty() ? no_clock_sentence : std::string_view(text));
}

}  // namespace

void add_reading_listener(reading_listener listener) {
    const std::int32_t count = reading.listener_count.load();
    if (count < static_cast<std::int32_t>(most_listeners)) {
        reading.listeners[static_cast<std::size_t>(count)].store(listener);
        reading.listener_count.store(count + 1);
    }
}

void request_time_reading() {
    reading.time_requested.store(true);
    wake_sleepers();
}

bool screen_reading_at_rest() {
    return !screen_reading_wanted() || (!reading.unsaid && !reading.time_requested.load());
}

bool screen_reading_wanted() {
    return reading.listener_count.load(std::memory_order_relaxed) != 0;
}

void read_page_cells(const std::uint8_t* cells, std::int32_t columns, std::int32_t rows) {
    if (!screen_reading_wanted()) {
        return;
    }
    const std::int64_t time = now();
    if (columns != reading.columns || rows != reading.rows) {
        resize(columns, rows);
        reading.unsaid = true;
        reading.new_screen = true;
        reading.last_change_ms = time;
    }
    note_clears(time);
    const bool hits_taken = key_hits_taken() != reading.hits_seen[1];
    bool content_changed = false;
    std::vector<std::uint8_t>& row = reading.row;
    row.resize(static_cast<std::size_t>(columns));
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* cell = cells + row_offset(r, columns) * 2;
        for (std::int32_t c = 0; c < columns; ++c) {
            row[static_cast<std::size_t>(c)] = cell[static_cast<std::size_t>(c) * 2];
        }
        std::uint8_t* before = reading.characters.data() + row_offset(r, reading.columns);
        if (std::equal(row.begin(), row.end(), before)) {
            continue;
        }
        std::int32_t& echo = reading.echo_start[static_cast<std::size_t>(r)];
        const std::int32_t echo_from = hits_taken ? echo_column(before, row.data(), columns) : -1;
        if (ticks(before, row.data(), columns)) {
            reading.clock_row = r;
        } else if (echo_from >= 0) {
            echo = echo < 0 ? echo_from : std::min(echo, echo_from);
            if (!reading.echo_seen) {
                reading.echo_seen = true;
                reading.enters_before_echo = reading.enters_seen[1];
            }
        } else {
            if (!content_changed) {
                say_command_if_entered();
            }
            content_changed = true;
        }
        std::copy(row.begin(), row.end(), before);
    }
    if (content_changed) {
        reading.unsaid = true;
        reading.last_change_ms = time;
        reading.keys_at_change = keys_taken();
    }
}

void settle_screen_reading() {
    if (!screen_reading_wanted()) {
        return;
    }
    const std::int64_t time = now();
    note_clears(time);
    reading.hits_seen[1] = reading.hits_seen[0];
    reading.hits_seen[0] = key_hits_taken();
    reading.enters_seen[1] = reading.enters_seen[0];
    reading.enters_seen[0] = enter_hits_taken();
    if (reading.unsaid && reading.columns > 0 && time - reading.last_change_ms >= settle_ms) {
        say_screen();
        reading.settlings.fetch_add(1);
    }
    if (reading.time_requested.exchange(false)) {
        say_time();
    }
}

void finish_screen_reading() {
    if (!screen_reading_wanted()) {
        return;
    }
    // The page once more, as the next pass would have copied it: a closing line answered
    // before any pass saw it is still said. Not while the program presents by hand: what it
    // has not yet shown was never on the screen.
    const std::int32_t page_slot = display_page.load();
    if (page_slot != 0 && auto_display_state.load() != 0 && screen_hidden.load() == 0) {
        const image_record& page = image_at(page_slot);
        if (page.valid != 0 && page.is_text != 0 && page.width > 0 && page.height > 0) {
            std::vector<std::uint8_t> cells(static_cast<std::size_t>(page.width) *
                                            static_cast<std::size_t>(page.height) * 2);
            copy_from_shared(cells.data(), page.data, cells.size());
            read_page_cells(cells.data(), page.width, page.height);
        }
    }
    note_clears(now());
    if (reading.unsaid && reading.columns > 0) {
        say_screen();
        reading.settlings.fetch_add(1);
    }
}

std::uint32_t screens_settled() {
    return reading.settlings.load();
}

void set_screen_reading_clock_for_tests(std::int64_t (*now_ms)()) {
    reading.now_ms.store(now_ms);
}

void reset_screen_reading_for_tests() {
    for (std::atomic<reading_listener>& listener : reading.listeners) {
        listener.store(nullptr);
    }
    reading.listener_count.store(0);
    reading.time_requested.store(false);
    reading.now_ms.store(nullptr);
    reading.settlings.store(0);
    reading.columns = 0;
    reading.rows = 0;
    reading.characters.clear();
    reading.said_characters.clear();
    reading.said_rows.clear();
    reading.echo_start.clear();
    reading.clock_row = -1;
    reading.clears_seen = screen_pages.display_page_clears.load();
    reading.hits_seen = {key_hits_taken(), key_hits_taken()};
    reading.enters_seen = {enter_hits_taken(), enter_hits_taken()};
    reading.enters_before_echo = 0;
    reading.echo_seen = false;
    reading.keys_at_change = keys_taken();
    reading.new_screen = false;
    reading.unsaid = false;
    reading.last_change_ms = 0;
}
