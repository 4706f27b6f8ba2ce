// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the real dialog on a virtual X server: each case opens a box on a thread of its
// own, finds it by its caption with xdotool, answers it with keys, clicks or the window
// manager's close message, and checks the answer.
#include "runtime/platform/message_box_x11.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool, Status) that gtest's names collide with.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "runtime/common/alert.h"
#include "tests/support/close_request.h"

namespace {

// Layout facts of the dialog that a click needs: buttons are 80 x 26 pixels, 12 apart,
// centred in a row whose bottom edge is 16 pixels above the window's bottom.
constexpr int button_width = 80;
constexpr int button_gap = 12;
constexpr int button_bottom_margin = 16;
constexpr int button_height = 26;

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

// Returns the window id of the visible dialog captioned caption, waiting until it is up.
std::string find_dialog(const std::string& caption) {
    std::string id = run("timeout 30 xdotool search --sync --onlyvisible --name '^" + caption +
                         "$' 2>/dev/null | head -n 1");
    if (!id.empty()) {
        run("xdotool windowfocus --sync " + id);
    }
    return id;
}

struct geometry {
    int width = 0;
    int height = 0;
};

geometry window_size(const std::string& id) {
    std::string shell = run("xdotool getwindowgeometry --shell " + id);
    geometry size;
    auto value = [&](const char* name) {
        std::size_t at = shell.find(name);
        return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + std::strlen(name));
    };
    size.width = value("WIDTH=");
    size.height = value("HEIGHT=");
    return size;
}

void click_button(const std::string& id, int button, int button_count) {
    geometry size = window_size(id);
    int row_width = button_count * button_width + (button_count - 1) * button_gap;
    int x = (size.width - row_width) / 2 + button * (button_width + button_gap) + button_width / 2;
    int y = size.height - button_bottom_margin - button_height / 2;
    run("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
        " click 1");
}

// Sends what a window manager sends when the user closes the window.
void send_delete_window(const std::string& id) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(send_close_request(display, std::strtoul(id.c_str(), nullptr, 10)));
    XCloseDisplay(display);
}

enum class action { key, click, close };

struct dialog_case {
    const char* name;
    std::uint32_t type;
    action act;
    const char* keys;  // for action::key: xdotool key names
    int button;        // for action::click: the button clicked, from the left
    // Keys sent only after the action has left the box open: a box that the action answered
    // fails the case instead.
    const char* then_keys;
    std::int32_t expected;
};

// clang-format off
const dialog_case cases[] = {
    {"ok_enter",            box_ok,                        action::key,   "Return",   0, "",       answer_ok},
    {"ok_keypad_enter",     box_ok,                        action::key,   "KP_Enter", 0, "",       answer_ok},
    {"ok_escape",           box_ok,                        action::key,   "Escape",   0, "",       answer_ok},
    {"ok_ignores_n",        box_ok,                        action::key,   "n Return", 0, "",       answer_ok},
    {"ok_click",            box_ok,                        action::click, "",         0, "",       answer_ok},
    {"ok_close",            box_ok,                        action::close, "",         0, "",       answer_ok},
    {"yes_no_enter",        box_yes_no,                    action::key,   "Return",   0, "",       answer_yes},
    {"yes_no_y",            box_yes_no,                    action::key,   "y",        0, "",       answer_yes},
    {"yes_no_n",            box_yes_no,                    action::key,   "n",        0, "",       answer_no},
    {"yes_no_shift_n",      box_yes_no,                    action::key,   "shift+n",  0, "",       answer_no},
    {"yes_no_ignores",      box_yes_no,                    action::key,   "a Tab n",  0, "",       answer_no},
    {"yes_no_click_yes",    box_yes_no,                    action::click, "",         0, "",       answer_yes},
    {"yes_no_click_no",     box_system_modal | box_yes_no, action::click, "",         1, "",       answer_no},
    // Only Yes or No answers a Yes/No box: Escape and the close button leave it open.
    {"yes_no_escape",       box_yes_no,                    action::key,   "Escape",   0, "Return", answer_yes},
    {"yes_no_escape_modal", box_system_modal | box_yes_no, action::key,   "Escape",   0, "n",      answer_no},
    {"yes_no_close",        box_system_modal | box_yes_no, action::close, "",         0, "y",      answer_yes},
    {"yes_no_close_plain",  box_yes_no,                    action::close, "",         0, "n",      answer_no},
};
// clang-format on

// The dialogs need an X server: CTest runs this program under xvfb-run. Started by hand
// without one, every test says so and is skipped instead of failing on the missing display.
class message_box_x11 : public ::testing::Test {
protected:
    void SetUp() override {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            GTEST_SKIP() << "no X display: run under xvfb-run, as CTest does";
        }
        XCloseDisplay(display);
    }
};

}  // namespace

TEST_F(message_box_x11, dialog_answers_keys_clicks_and_close) {
    for (const dialog_case& c : cases) {
        std::string caption = std::string("Dialog ") + c.name;
        auto answer = std::async(std::launch::async, [&] {
            return x11_message_box("Line: 325 (in main module)\nRETURN without GOSUB\nContinue?",
                                   caption.c_str(), c.type);
        });
        std::string id = find_dialog(caption);
        ASSERT_FALSE(id.empty()) << c.name;
        EXPECT_EQ(run("xdotool getwindowname " + id), caption) << c.name;
        switch (c.act) {
            case action::key:
                run(std::string("xdotool key --delay 50 ") + c.keys);
                break;
            case action::click:
                click_button(id, c.button, (c.type & box_yes_no) != 0 ? 2 : 1);
                break;
            case action::close:
                send_delete_window(id);
                break;
        }
        if (*c.then_keys != '\0') {
            // The box must still be open, and still take its answer.
            ASSERT_EQ(answer.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
                << c.name << " answered " << answer.get();
            EXPECT_EQ(run("xdotool search --onlyvisible --name '^" + caption + "$' | head -n 1"),
                      id)
                << c.name;
            run("xdotool windowfocus --sync " + id + " key --delay 50 " + c.then_keys);
        }
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.name;
        EXPECT_EQ(answer.get(), c.expected) << c.name;
    }
}

TEST_F(message_box_x11, dialog_blocks_only_its_caller) {
    auto first = std::async(std::launch::async,
                            [] { return x11_message_box("first", "Dialog first", box_yes_no); });
    auto second = std::async(std::launch::async,
                             [] { return x11_message_box("second", "Dialog second", box_ok); });
    std::string second_id = find_dialog("Dialog second");
    std::string first_id = find_dialog("Dialog first");
    ASSERT_FALSE(first_id.empty());
    ASSERT_FALSE(second_id.empty());
    // The second box is answered while the first stays open.
    send_delete_window(second_id);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(second.get(), answer_ok);
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    run("xdotool windowfocus --sync " + first_id + " key y");
    ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(first.get(), answer_yes);
}

TEST_F(message_box_x11, each_line_of_text_adds_to_the_height) {
    int heights[2] = {};
    const char* texts[2] = {"one line", "one\ntwo\nthree"};
    for (int i = 0; i < 2; ++i) {
        auto answer = std::async(std::launch::async,
                                 [&] { return x11_message_box(texts[i], "Dialog lines", box_ok); });
        std::string id = find_dialog("Dialog lines");
        ASSERT_FALSE(id.empty());
        heights[i] = window_size(id).height;
        run("xdotool key Return");
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(answer.get(), answer_ok);
    }
    EXPECT_GT(heights[1], heights[0]);
    EXPECT_EQ((heights[1] - heights[0]) % 2, 0);
}

TEST_F(message_box_x11, the_window_dialog_host_shows_the_runtime_boxes) {
    set_dialog_host(x11_message_box);
    auto answer = std::async(std::launch::async, [] {
        return show_message_box("Continue?", "Dialog through alert", box_yes_no);
    });
    std::string id = find_dialog("Dialog through alert");
    ASSERT_FALSE(id.empty());
    run("xdotool key n");
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(answer.get(), answer_no);
    set_dialog_host(nullptr);
}
