// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/display/transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "runtime/core/process_end.h"
#include "runtime/display/screen_reading.h"

namespace {

// How long the end of the process waits for the writer to write what is queued: long
// enough for any working disk, short enough that a stuck one never holds the exit.
constexpr std::chrono::milliseconds exit_flush_bound{1000};

// Never destroyed: the writer and the producer may still use it while the process ends.
struct transcript_state {
    int file = -1;
    std::mutex lock;
    std::condition_variable woken;
    // Text said and not yet written; the writer takes it whole.
    std::string queued;
    bool anything_queued = false;
    // Texts queued, and written (or given up on after a failure) by the writer, so far.
    std::uint64_t texts_queued = 0;
    std::uint64_t texts_written = 0;
    std::condition_variable written;
    // The writer's own.
    std::string writing;
    bool failed = false;
};
transcript_state& transcript = *new transcript_state{};

// The producer's thread: copies the text and wakes the writer.
void on_reading(reading_kind kind, std::string_view text) {
    {
        const std::lock_guard<std::mutex> hold(transcript.lock);
        if (transcript.anything_queued) {
            transcript.queued += '\n';
        }
        transcript.anything_queued = true;
        if (kind == reading_kind::command) {
            transcript.queued += "> ";
        }
        transcript.queued.append(text);
        transcript.queued += '\n';
        ++transcript.texts_queued;
    }
    transcript.woken.notify_one();
}

bool write_all(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(transcript.file, text.data() + done, text.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

void writer_main() {
    std::uint64_t taken = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(transcript.lock);
            transcript.texts_written = taken;
            transcript.written.notify_all();
            transcript.woken.wait(hold, [] { return !transcript.queued.empty(); });
            transcript.writing.swap(transcript.queued);
            transcript.queued.clear();
            taken = transcript.texts_queued;
        }
        if (!transcript.failed && !write_all(transcript.writing)) {
            transcript.failed = true;
            std::fprintf(stderr, "warning: the transcript cannot be written any more (%s)\n",
                         std::strerror(errno != 0 ? errno : EIO));
        }
        transcript.writing.clear();
    }
}

// The end of the process, on whichever thread ends it: waits, within the bound, until the
// writer has written everything said so far. The writing stays the writer's, so a write
// cut short here can never leave a screen half written twice.
void flush_at_exit() {
    std::unique_lock<std::mutex> hold(transcript.lock);
    const std::uint64_t target = transcript.texts_queued;
    transcript.written.wait_for(hold, exit_flush_bound,
                                [target] { return transcript.texts_written >= target; });
}

}  // namespace

bool start_transcript(const char* path, std::string& reason) {
    transcript.file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (transcript.file < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // Never joined: it sleeps until the process ends around it.
    std::thread(writer_main).detach();
    add_reading_listener(on_reading);
    add_exit_flush(flush_at_exit);
    return true;
}
