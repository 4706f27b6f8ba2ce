// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/common/alert.h"

#include <atomic>
#include <cstdio>

namespace {

// Set at start-up or by a test, read by whichever thread shows a box, the process's end
// included: trivially destructible.
struct alert_state {
    std::atomic<message_box_handler> installed_handler;
    std::atomic<message_box_handler> dialog_host;
};
alert_state alerts{};

}  // namespace

void set_message_box_handler(message_box_handler handler) {
    alerts.installed_handler.store(handler);
}

void set_dialog_host(std::int32_t (*host)(const char* text, const char* caption,
                                          std::uint32_t type)) {
    alerts.dialog_host.store(host);
}

std::int32_t show_message_box(const char* text, const char* caption, std::uint32_t type) {
    message_box_handler handler = alerts.installed_handler.load();
    if (handler != nullptr) {
        return handler(text, caption, type);
    }
    message_box_handler host = alerts.dialog_host.load();
    std::int32_t answer = host != nullptr ? host(text, caption, type) : answer_failed;
    if (answer == answer_failed) {
        // Nobody saw the box; standard error is the only place left to say it.
        std::fprintf(stderr, "%s\n%s\n", caption, text);
        std::fflush(stderr);
    }
    return answer;
}

void show_alert(const char* text) {
    show_message_box(text, "Alert", box_ok);
}

void show_alert_number(std::int32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    show_alert(text);
}

void reset_alert_for_tests() {
    alerts.installed_handler.store(nullptr);
    alerts.dialog_host.store(nullptr);
}
