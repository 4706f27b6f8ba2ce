// SPDX-License-Identifier: GPL-2.0-or-later
// The transcript at the end of the process: a screen said by the stream's last word, just
// before the process ends, is written before the process is gone. The transcript here is a
// pipe that is full when the game ends, as a slow disk would be: the writer thread is stuck
// in its write until a reader takes the first bytes a moment later, so only an end that
// waits for the writer sees the last screen written.
#include "runtime/display/transcript.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/process_end.h"
#include "runtime/display/screen_reading.h"
#include "tests/support/runtime_fixture.h"

namespace {

constexpr std::int32_t columns = 80;
constexpr std::int32_t rows = 25;

std::atomic<int> exit_status{-1};
void record_exit(int status) {
    exit_status.store(status);
}

// The moment the reader comes back: long after the end would be over without a wait, well
// inside the end's bound.
constexpr std::chrono::milliseconds reader_delay{100};

}  // namespace

TEST(transcript, the_last_screen_said_is_written_before_the_process_ends) {
    start_headless_keyboard();
    reset_screen_reading_for_tests();
    char folder[] = "/tmp/transcript_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/transcript";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int filler = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const std::vector<char> block(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t written; (written = write(filler, block.data(), block.size())) > 0;) {
        filled += static_cast<std::size_t>(written);
    }
    std::string reason;
    ASSERT_TRUE(start_transcript(path.c_str(), reason)) << reason;

    // The closing line, copied by one pass and answered before it settled.
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(columns * rows) * 2, 0);
    for (std::size_t i = 0; i < cells.size(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = 0x07;
    }
    const std::string closing = "Press any key to continue";
    for (std::size_t c = 0; c < closing.size(); ++c) {
        cells[(static_cast<std::size_t>((rows - 1) * columns) + c) * 2] =
            static_cast<std::uint8_t>(closing[c]);
    }
    read_page_cells(cells.data(), columns, rows);
    settle_screen_reading();

    // The reader drains the pipe a moment after the end begins, until told to stop.
    std::atomic<bool> stop{false};
    std::string drained;
    std::thread reading([&] {
        std::this_thread::sleep_for(reader_delay);
        char bytes[4096];
        while (!stop.load()) {
            const ssize_t count = read(reader, bytes, sizeof bytes);
            if (count > 0) {
                drained.append(bytes, static_cast<std::size_t>(count));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    finish_screen_reading();
    set_process_exit(record_exit);
    set_threads_leave_for_tests();
    try {
        end_process(0);
    } catch (const thread_leave&) {
    }
    // What had reached the pipe when the process would have ended: what the reader took,
    // and what still stands in the pipe.
    stop.store(true);
    reading.join();
    int waiting = 0;
    ASSERT_EQ(ioctl(reader, FIONREAD, &waiting), 0);
    std::string rest(static_cast<std::size_t>(waiting), '\0');
    if (waiting > 0) {
        ASSERT_EQ(read(reader, rest.data(), rest.size()), waiting);
    }
    const std::string written = drained + rest;
    EXPECT_EQ(exit_status.load(), 0);
    ASSERT_GE(written.size(), filled);
    EXPECT_EQ(written.substr(filled), closing + "\n");
    close(filler);
    close(reader);
    std::remove(path.c_str());
    std::remove(folder);
    reset_process_end_for_tests();
}
