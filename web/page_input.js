// SPDX-License-Identifier: GPL-2.0-or-later
// The page for players who do not type on a desktop keyboard or do not see the canvas: the
// command input, the live region with what the screen says, and the row of keys a phone
// keyboard lacks.
//
// Keys with a meaning of their own reach the game through page.js's key handlers, as
// before. Text that arrives only as input events (a phone's on-screen keyboard, dictation,
// a screen reader typing, a paste) is compared with what the input held, and the game gets
// the Backspaces and characters a desktop keyboard would have given for the same change:
// a word the keyboard replaces whole becomes Backspaces back to where it differs and the
// new letters. The input shows the command being typed either way, so that a braille
// display or a screen reader has it.
"use strict";

(function () {
    const input = document.getElementById("command");
    const log = document.getElementById("reading");
    const keysRow = document.getElementById("touch-keys");
    const stage = document.getElementById("stage");
    const box = document.getElementById("box");
    if (!input || !log) {
        return;
    }

    // The kinds of reading (runtime/display/screen_reading.h, reading_kind).
    const READING_COMMAND = 1;
    // The live region keeps this many readings; older ones are dropped from the top, which
    // a log does not announce.
    const READINGS_KEPT = 6;

    // The text of the command as the game was given it since the line was last ended: what
    // the next input event is compared with.
    let sent = "";
    // A character the key handlers gave the game whose insertion the browser may still
    // report as an input event (some phone keyboards insert even when the key is taken): it
    // is not given twice.
    let echoed = "";

    function running() {
        return window.gravelState === "running" && !box.open && window.Module;
    }

    function keyCode(code, key, ctrl) {
        return Module.ccall("browser_key_code", "number", ["string", "string", "number"],
                            [code, key, ctrl ? 1 : 0]);
    }

    // A press and its release, as a desktop key gives them; a key may end a Pause, after
    // which the held frame is drawn.
    function press(code) {
        if (!code) {
            return;
        }
        Module._browser_key_event(code, 1);
        Module._browser_key_event(code, 0);
        Module.gravelFrameReady();
    }

    function pressNamed(name, ctrl) {
        press(keyCode(name, name, ctrl));
    }

    // A character as the desktop key that types it: the runtime's own mapping, which leaves
    // out characters beyond its character set as the key handlers do.
    function typeCharacter(character) {
        press(keyCode("", character, false));
    }

    function clearInput() {
        sent = "";
        echoed = "";
        input.value = "";
    }

    function endLine() {
        pressNamed("Enter", false);
        clearInput();
    }

    function dropLast(text) {
        const characters = Array.from(text);
        characters.pop();
        return characters.join("");
    }

    function textChanged() {
        if (!running()) {
            clearInput();
            return;
        }
        const value = input.value;
        if (value === sent) {
            return;
        }
        // The browser inserted a character the key handler already gave the game.
        if (echoed && value === sent + echoed) {
            echoed = "";
            input.value = sent;
            return;
        }
        let same = 0;
        while (same < sent.length && same < value.length && sent[same] === value[same]) {
            ++same;
        }
        // Never half a surrogate pair: the whole character goes or stays.
        if (same > 0 && same < sent.length && /[\uDC00-\uDFFF]/.test(sent[same])) {
            --same;
        }
        const gone = Array.from(sent.slice(same)).length;
        for (let i = 0; i < gone; ++i) {
            pressNamed("Backspace", false);
        }
        let line = value.slice(0, same);
        for (const character of value.slice(same)) {
            if (character === "\n" || character === "\r") {
                endLine();
                line = "";
            } else {
                typeCharacter(character);
                line += character;
            }
        }
        sent = line;
        if (input.value !== line) {
            input.value = line;
        }
        echoed = "";
    }

    // Line breaks typed into the input (a keyboard's Enter that gives no key event).
    function beforeText(event) {
        if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
            event.preventDefault();
            if (running()) {
                endLine();
            }
        }
    }

    // Runs after page.js's handler (the window's capture phase): a key it took reached the
    // game already and is only shown here; a key it left alone that still means Enter or
    // Backspace (a phone keyboard's, without a DOM code) is given here.
    function keyTyped(event) {
        if (!running() || event.isComposing) {
            return;
        }
        if (event.defaultPrevented) {
            if (event.key === "Enter") {
                clearInput();
            } else if (event.key === "Backspace") {
                sent = dropLast(sent);
                input.value = sent;
            } else if (Array.from(event.key).length === 1 && !event.ctrlKey && !event.altKey &&
                       !event.metaKey) {
                sent += event.key;
                echoed = event.key;
                input.value = sent;
            }
            return;
        }
        if (event.key === "Enter") {
            event.preventDefault();
            endLine();
        } else if (event.key === "Backspace" && input.value === "") {
            // Nothing to delete in the input, so no input event will come.
            event.preventDefault();
            pressNamed("Backspace", false);
        }
    }

    function keyReleased() {
        echoed = "";
    }

    function focusInput() {
        if (document.activeElement !== input) {
            input.focus({ preventScroll: true });
        }
    }

    // Module.gravelSay: a reading from the runtime's stream. The player's own commands are
    // not added: the input has just shown them.
    function say(kind, text) {
        if (kind === READING_COMMAND || !text) {
            return;
        }
        const entry = document.createElement("div");
        for (const line of text.split("\n")) {
            const paragraph = document.createElement("p");
            paragraph.textContent = line;
            entry.appendChild(paragraph);
        }
        log.appendChild(entry);
        while (log.childElementCount > READINGS_KEPT) {
            log.firstElementChild.remove();
        }
    }

    function toggleFullscreen() {
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(() => {});
        } else if (stage.requestFullscreen) {
            stage.requestFullscreen().catch(() => {});
        }
    }

    // The row's buttons, by their data-key: what each gives the game.
    const ACTIONS = {
        enter: endLine,
        backspace() {
            pressNamed("Backspace", false);
            sent = dropLast(sent);
            input.value = sent;
        },
        escape: () => pressNamed("Escape", false),
        pause: () => pressNamed("Pause", false),
        break: () => pressNamed("Pause", true),
        time: () => Module._browser_say_time(),
    };

    function setUpKeysRow() {
        if (!keysRow) {
            return;
        }
        for (const button of keysRow.querySelectorAll("button")) {
            // The input keeps the focus, and with it the phone's keyboard stays up.
            for (const type of ["pointerdown", "mousedown"]) {
                button.addEventListener(type, (event) => event.preventDefault());
            }
            button.addEventListener("click", () => {
                const name = button.dataset.key;
                if (name === "fullscreen") {
                    toggleFullscreen();
                } else if (running()) {
                    ACTIONS[name]();
                }
                focusInput();
            });
        }
        const fullscreen = keysRow.querySelector('[data-key="fullscreen"]');
        if (fullscreen && !document.fullscreenEnabled) {
            fullscreen.hidden = true;
        }
    }

    // With the on-screen keyboard up the visible part of the page is shorter (page.js fits
    // the screen to it): the screen is brought back to the top of what is visible.
    function viewportChanged() {
        const view = window.visualViewport;
        const top = stage.getBoundingClientRect().top;
        if (view && (top < view.offsetTop || top > view.offsetTop + view.height / 2)) {
            window.scrollTo(0, window.scrollY + top - view.offsetTop);
        }
    }

    if (window.Module) {
        Module.gravelSay = say;
    }
    input.addEventListener("beforeinput", beforeText);
    input.addEventListener("input", textChanged);
    input.addEventListener("keydown", keyTyped);
    input.addEventListener("keyup", keyReleased);
    // A click or tap anywhere on the page but a control puts the focus in the input, which
    // brings up a phone's keyboard. On the screen itself the input keeps the focus from the
    // press on: losing it for a moment would put a phone's keyboard down and up again.
    stage.addEventListener("mousedown", (event) => {
        if (document.activeElement === input && !event.target.closest("button")) {
            event.preventDefault();
        }
    });
    document.addEventListener("click", (event) => {
        if (!event.target.closest("button, a, dialog, input, select, textarea")) {
            focusInput();
        }
    });
    if (window.visualViewport) {
        window.visualViewport.addEventListener("resize", viewportChanged);
    }
    setUpKeysRow();
    window.gravelFocusInput = focusInput;
})();
