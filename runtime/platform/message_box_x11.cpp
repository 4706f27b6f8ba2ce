// SPDX-License-Identifier: GPL-2.0-or-later
// The host's message box, drawn with core X11 so that it needs no toolkit: a fixed-size
// window with the text lines and one row of buttons, run by its own event loop on its own
// display connection. It blocks only the thread that asked for it, which is what lets the
// frame thread or the program thread report an error while the window's thread goes on.
#include "runtime/platform/message_box_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/common/alert.h"
#include "runtime/platform/display_x11.h"

namespace {

// Pixel sizes: the margin surrounds the text and the button row, and every button has the same
// fixed size whatever its label.
constexpr int margin = 16;
constexpr int button_width = 80;
constexpr int button_height = 26;
constexpr int button_gap = 12;
// A box of a short text keeps a width that looks like a dialog and leaves a caption room.
constexpr int min_box_width = 200;
// Only the bits of type under this mask are compared with box_yes_no, so bits outside it do not
// change which buttons are shown.
constexpr unsigned long box_type_mask = 0xF;

// x and y are the button's top-left corner in the window, set by lay_out.
struct dialog_button {
    const char* label;
    std::int32_t answer;
    int x = 0;
    int y = 0;
};

// All the state of one box, owned by x11_message_box for the call; the display, window, GC and
// font are released there once the loop answers.
struct dialog {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XFontStruct* font = nullptr;
    std::vector<std::string> lines;
    std::vector<dialog_button> buttons;
    // What Enter gives, and the button that gets the double border.
    std::int32_t default_answer = answer_ok;
    // The answer Escape and the close button give; answer_failed for a box that only its
    // buttons can answer.
    std::int32_t cancel_answer = answer_ok;
    int line_height = 0;
    int width = 0;
    int height = 0;
    // Index of the button under the last Button1 press, -1 for none; a click counts only when
    // released over that same button.
    int pressed = -1;
};

// Drops '\r', so text with CRLF line ends draws no stray glyph; empty text still gives one empty
// line.
std::vector<std::string> split_lines(const char* text) {
    std::vector<std::string> lines(1);
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') {
            lines.emplace_back();
        } else if (*c != '\r') {
            lines.back().push_back(*c);
        }
    }
    return lines;
}

int text_width(const dialog& box, const std::string& line) {
    return XTextWidth(box.font, line.data(), static_cast<int>(line.size()));
}

// Needs the font loaded. Two buttons make a row of 2*80+12 = 172; with text 100 px wide the box is
// 172+32 = 204 wide and the buttons start at x 16 and 108. One button and 50 px of text give 112,
// raised to 200.
void lay_out(dialog& box) {
    box.line_height = box.font->ascent + box.font->descent;
    int text_width_max = 0;
    for (const std::string& line : box.lines) {
        text_width_max = std::max(text_width_max, text_width(box, line));
    }
    int count = static_cast<int>(box.buttons.size());
    int row_width = count * button_width + (count - 1) * button_gap;
    box.width = std::max(text_width_max, row_width) + 2 * margin;
    box.width = std::max(box.width, min_box_width);
    int text_height = static_cast<int>(box.lines.size()) * box.line_height;
    int button_y = margin + text_height + margin;
    box.height = button_y + button_height + margin;
    int x = (box.width - row_width) / 2;
    for (dialog_button& button : box.buttons) {
        button.x = x;
        button.y = button_y;
        x += button_width + button_gap;
    }
}

// Repaints the whole window each time: white background, then black text with the first baseline
// at margin + ascent.
void draw(const dialog& box) {
    Display* display = box.display;
    int screen = DefaultScreen(display);
    XSetForeground(display, box.gc, WhitePixel(display, screen));
    XFillRectangle(display, box.window, box.gc, 0, 0, static_cast<unsigned>(box.width),
                   static_cast<unsigned>(box.height));
    XSetForeground(display, box.gc, BlackPixel(display, screen));
    int y = margin + box.font->ascent;
    for (const std::string& line : box.lines) {
        XDrawString(display, box.window, box.gc, margin, y, line.data(),
                    static_cast<int>(line.size()));
        y += box.line_height;
    }
    for (const dialog_button& button : box.buttons) {
        XDrawRectangle(display, box.window, box.gc, button.x, button.y, button_width - 1,
                       button_height - 1);
        // The default button gets a second rectangle one pixel inside the first.
        if (button.answer == box.default_answer) {
            XDrawRectangle(display, box.window, box.gc, button.x + 1, button.y + 1,
                           button_width - 3, button_height - 3);
        }
        int label_length = static_cast<int>(std::char_traits<char>::length(button.label));
        int label_x =
            button.x + (button_width - XTextWidth(box.font, button.label, label_length)) / 2;
        // Baseline that centres the label's ascent and descent vertically in the button.
        int label_y = button.y + (button_height + box.font->ascent - box.font->descent) / 2;
        XDrawString(display, box.window, box.gc, label_x, label_y, button.label, label_length);
    }
    XFlush(display);
}

// Index of the button containing the point, or -1 when the point is outside all of them.
int button_at(const dialog& box, int x, int y) {
    for (std::size_t i = 0; i < box.buttons.size(); ++i) {
        const dialog_button& button = box.buttons[i];
        if (x >= button.x && x < button.x + button_width && y >= button.y &&
            y < button.y + button_height) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Holds because x11_message_box gives two buttons only to a Yes/No box.
bool is_yes_no(const dialog& box) {
    return box.buttons.size() == 2;
}

// Returns the answer a key gives, answer_failed for keys the dialog ignores.
std::int32_t answer_for_key(const dialog& box, KeySym key) {
    switch (key) {
        case XK_Return:
        case XK_KP_Enter:
            return box.default_answer;
        case XK_Escape:
            return box.cancel_answer;
        case XK_y:
        case XK_Y:
            return is_yes_no(box) ? answer_yes : answer_failed;
        case XK_n:
        case XK_N:
            return is_yes_no(box) ? answer_no : answer_failed;
        default:
            return answer_failed;
    }
}

// Uses the width and height from lay_out, so it runs after it. Sets the caption both as the plain
// name and as _NET_WM_NAME in UTF-8, and makes the minimum and maximum sizes equal so the window
// cannot be resized.
void set_window_properties(dialog& box, const char* caption, bool system_modal) {
    Display* display = box.display;
    XStoreName(display, box.window, caption);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, box.window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(caption),
                    static_cast<int>(std::char_traits<char>::length(caption)));

    // When the hints cannot be allocated, the window goes without size limits.
    XSizeHints* hints = XAllocSizeHints();
    if (hints != nullptr) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = box.width;
        hints->min_height = hints->max_height = box.height;
        XSetWMNormalHints(display, box.window, hints);
        XFree(hints);
    }

    Atom dialog_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, box.window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                    XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog_type),
                    1);
    // A system-modal box stays above every other window, as the host's does.
    std::vector<Atom> states{XInternAtom(display, "_NET_WM_STATE_MODAL", False)};
    if (system_modal) {
        states.push_back(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    }
    XChangeProperty(display, box.window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
}

// Blocks in XNextEvent and leaves only by returning an answer; events that give no answer keep the
// loop going.
std::int32_t run_dialog(dialog& box, Atom delete_window) {
    for (;;) {
        XEvent event;
        XNextEvent(box.display, &event);
        switch (event.type) {
            case Expose:
                // Only the last Expose of a series redraws, so a batch of exposed areas costs one
                // paint.
                if (event.xexpose.count == 0) {
                    draw(box);
                }
                break;
            case MapNotify:
                // Without a window manager nothing gives the new window the keyboard.
                XSetInputFocus(box.display, box.window, RevertToParent, CurrentTime);
                break;
            case KeyPress: {
                // Column 0 is the keysym without modifiers, so Shift+Y arrives as XK_y;
                // answer_for_key lists both cases anyway.
                KeySym key = XLookupKeysym(&event.xkey, 0);
                std::int32_t answer = answer_for_key(box, key);
                if (answer != answer_failed) {
                    return answer;
                }
                break;
            }
            case ButtonPress:
                if (event.xbutton.button == Button1) {
                    box.pressed = button_at(box, event.xbutton.x, event.xbutton.y);
                }
                break;
            case ButtonRelease:
                if (event.xbutton.button == Button1) {
                    int released = button_at(box, event.xbutton.x, event.xbutton.y);
                    // A release over the pressed button answers with it; pressing one button and
                    // releasing over another answers nothing.
                    if (released >= 0 && released == box.pressed) {
                        return box.buttons[static_cast<std::size_t>(released)].answer;
                    }
                    // Any release that does not answer clears the pending press.
                    box.pressed = -1;
                }
                break;
            case ClientMessage:
                // The window manager's close request; a Yes/No box ignores it and stays open.
                if (static_cast<Atom>(event.xclient.data.l[0]) == delete_window &&
                    box.cancel_answer != answer_failed) {
                    return box.cancel_answer;
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace

// Order matters: the font must be loaded before lay_out can measure, and the window's size comes
// from lay_out. The GC exists before mapping so the first Expose can draw.
std::int32_t x11_message_box(const char* text, const char* caption, std::uint32_t type) {
    dialog box;
    // A connection of its own for every box: no Display is shared between threads, and the
    // window toolkit's connection on the main thread is never touched from here.
    box.display = open_x_display();
    if (box.display == nullptr) {
        return answer_failed;
    }
    Display* display = box.display;
    // On failure the connection opened above is closed before returning.
    box.font = XLoadQueryFont(display, "fixed");
    if (box.font == nullptr) {
        XCloseDisplay(display);
        return answer_failed;
    }
    box.lines = split_lines(text);
    if ((type & box_type_mask) == box_yes_no) {
        box.buttons = {{"Yes", answer_yes}, {"No", answer_no}};
        box.default_answer = answer_yes;
        // As on the host, a Yes/No box cannot be dismissed: a reflexive Escape must not end
        // the program.
        box.cancel_answer = answer_failed;
    } else {
        box.buttons = {{"OK", answer_ok}};
    }
    lay_out(box);

    int screen = DefaultScreen(display);
    // Centred on the screen, clamped to 0 when the box is larger than the screen.
    int x = std::max(0, (DisplayWidth(display, screen) - box.width) / 2);
    int y = std::max(0, (DisplayHeight(display, screen) - box.height) / 2);
    box.window =
        XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                            static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), 1,
                            BlackPixel(display, screen), WhitePixel(display, screen));
    // StructureNotifyMask delivers the MapNotify on which run_dialog takes the keyboard focus.
    XSelectInput(
        display, box.window,
        ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
    set_window_properties(box, caption, (type & box_system_modal) != 0);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Registering WM_DELETE_WINDOW makes the close button arrive as a ClientMessage instead of the
    // window manager ending the connection.
    XSetWMProtocols(display, box.window, &delete_window, 1);

    box.gc = XCreateGC(display, box.window, 0, nullptr);
    XSetFont(display, box.gc, box.font->fid);
    XMapRaised(display, box.window);

    std::int32_t answer = run_dialog(box, delete_window);

    // Released only after run_dialog returns, and the connection is closed last.
    XFreeGC(display, box.gc);
    XDestroyWindow(display, box.window);
    XFreeFont(display, box.font);
    XCloseDisplay(display);
    return answer;
}
