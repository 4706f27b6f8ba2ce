// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/platform/display_x11.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct argument_case {
    std::vector<const char*> arguments;  // after the program name
    const char* display;                 // nullptr: none
};

const char* display_of(const std::vector<const char*>& arguments) {
    std::vector<const char*> argv = {"program"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return display_argument(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(display_x11_options, display_argument_reads_the_option_as_the_toolkit_does) {
    const argument_case cases[] = {
        {{}, nullptr},
        {{"notes"}, nullptr},
        {{"-display", ":1"}, ":1"},
        {{"notes", "-display", ":1", "-iconic"}, ":1"},
        {{"-display", ":1", "-display", ":2"}, ":2"},
        {{"-display"}, nullptr},
        {{"--display", ":1"}, nullptr},
        {{"-display", "-display", ":3"}, "-display"},
        {{"-geometry", "-display", ":4"}, nullptr},
        {{"-geometry", "+1+1", "-display", ":5"}, ":5"},
    };
    for (const argument_case& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments) {
            shown += std::string(" '") + argument + "'";
        }
        const char* found = display_of(c.arguments);
        EXPECT_EQ(std::string(found ? found : "(none)"),
                  std::string(c.display ? c.display : "(none)"))
            << shown;
    }
}

// Every test starts from the state at process start (the headless test main cannot reach
// this unit, which belongs to the window).
class display_x11 : public ::testing::Test {
protected:
    void SetUp() override { reset_x_display_for_tests(); }
    void TearDown() override {
        reset_x_display_for_tests();
        unsetenv("DISPLAY");
    }
};

TEST_F(display_x11, the_option_overrides_the_variable_in_every_connection) {
    setenv("DISPLAY", ":4093", 1);
    EXPECT_EQ(std::string(x_display_name()), ":4093");
    EXPECT_FALSE(x_display_named_by_option());
    name_x_display(":4094");
    EXPECT_EQ(std::string(x_display_name()), ":4094");
    EXPECT_TRUE(x_display_named_by_option());
    // No server listens on either number.
    EXPECT_EQ(open_x_display(), nullptr);
    EXPECT_FALSE(hold_x_display());
    release_x_display();
    unsetenv("DISPLAY");
    name_x_display(nullptr);
    EXPECT_EQ(std::string(x_display_name()), "");
}

// A stand-in for an X server's socket: a listening socket at the display's path that takes
// each connection and closes it at once, as a server resetting after its last client left
// does; or, not listening, one whose server has gone and left the file.
class socket_at_display {
public:
    socket_at_display(int number, bool listening)
        : path_("/tmp/.X11-unix/X" + std::to_string(number)) {
        mkdir("/tmp/.X11-unix", 01777);
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(listen(fd_, 16), 0);
            closer_ = std::thread([this] {
                for (;;) {
                    const int client = accept(fd_, nullptr, nullptr);
                    if (client < 0) {
                        return;
                    }
                    accepted_.fetch_add(1);
                    close(client);
                }
            });
        }
    }
    ~socket_at_display() {
        shutdown(fd_, SHUT_RDWR);
        if (closer_.joinable()) {
            closer_.join();
        }
        close(fd_);
        unlink(path_.c_str());
    }
    std::int32_t accepted() const { return accepted_.load(); }

private:
    std::string path_;
    int fd_ = -1;
    std::thread closer_;
    std::atomic<std::int32_t> accepted_{0};
};

// A display that cannot be opened says why: no server at all is not waited for; a server
// that takes the connection and closes it (one resetting) is tried again until it gives
// up; a socket nobody listens on refuses.
TEST_F(display_x11, a_failed_open_says_why_and_a_server_that_is_there_is_tried_again) {
    // A number no server of this machine uses.
    int number = 4000 + getpid() % 1000;
    struct stat taken {};
    while (stat(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), &taken) == 0) {
        ++number;
    }
    const std::string name = ":" + std::to_string(number);
    name_x_display(name.c_str());
    {
        socket_at_display resetting(number, true);
        EXPECT_FALSE(hold_x_display());
        EXPECT_GT(resetting.accepted(), 1) << "the server was not tried again";
        EXPECT_NE(std::string(x_display_failure()).find("closed the connection"), std::string::npos)
            << x_display_failure();
    }
    {
        socket_at_display gone(number, false);
        EXPECT_FALSE(hold_x_display());
        EXPECT_EQ(std::string(x_display_failure()), "the server refused the connection");
    }
    EXPECT_FALSE(hold_x_display());
    EXPECT_EQ(std::string(x_display_failure()), "no X server is running there");
}
