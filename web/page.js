// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the game: loads the WebAssembly build, puts its frames on the canvas,
// hands it the keys, shows its boxes, and says when it has ended. The runtime calls the
// Module functions named gravel* from its side (runtime/display/browser_presenter.cpp).
"use strict";

(function () {
    const canvas = document.getElementById("screen");
    const stage = document.getElementById("stage");
    const statusLine = document.getElementById("status");
    const box = document.getElementById("box");
    // Where the keys are typed (page_input.js): the focus goes there, not to the canvas, so
    // that a screen reader passes the keys on and a phone shows its keyboard.
    const command = document.getElementById("command");
    const keysRow = document.getElementById("touch-keys");
    const context = canvas.getContext("2d", { alpha: false });

    // Answers of the runtime's boxes (runtime/common/alert.h).
    const BOX_TYPE_MASK = 0xF;
    const BOX_YES_NO = 4;
    const ANSWER_OK = 1;
    const ANSWER_YES = 6;
    const ANSWER_NO = 7;

    // Timings for the measurements (tools/web_figures.js): page start is 0.
    const timings = { runtimeReady: null, runtimeReadyWallMs: null, firstFrame: null };
    window.gravelTimings = timings;

    let running = false;
    let ended = false;
    let image = null;  // what the canvas shows, as the runtime's copy (gravelPutRows)
    let boxType = -1;  // the open box's type, -1 none
    // The runtime's key code of each DOM key held down, so that its release is the same
    // key whatever the modifiers did in between.
    const pressed = new Map();

    function say(text, kind) {
        statusLine.textContent = text;
        statusLine.className = kind || "";
    }

    // Shared memory for the runtime's threads exists only on a cross-origin isolated page.
    // A host that sends no headers for it gets them from the service worker (web/host.js).
    if (!window.crossOriginIsolated || typeof SharedArrayBuffer !== "function") {
        gravelHost.isolate((text) => say(text, "error"));
        return;
    }
    gravelHost.settle();
    window.gravelState = "loading";

    // The largest whole number of device pixels per frame pixel that fits, while that keeps
    // a frame pixel at least one CSS pixel (the text at least its own size): sharp pixels.
    // Below that (a phone, 360 to 430 CSS pixels wide, where one whole device pixel would
    // make the screen half the width or less), the screen is scaled smoothly to fill what
    // fits, so that all 80 columns are visible and as large as they can be. The height is
    // that of the visible part of the page, above a phone's on-screen keyboard.
    function fit() {
        const ratio = window.devicePixelRatio || 1;
        const full = document.fullscreenElement === stage;
        const view = window.visualViewport;
        const rowHeight = keysRow ? keysRow.offsetHeight : 0;
        const reserved = full ? rowHeight : statusLine.offsetHeight + rowHeight + 80;
        const width = full ? window.screen.width : document.documentElement.clientWidth;
        const height = (full ? window.screen.height
            : (view ? view.height * view.scale : window.innerHeight)) - reserved;
        const largest = Math.min(width * ratio / canvas.width, height * ratio / canvas.height);
        const whole = Math.floor(largest);
        const sharp = whole >= ratio;
        const scale = (sharp ? whole : largest > 0 ? largest : 1) / ratio;
        canvas.classList.toggle("smooth", !sharp);
        canvas.style.width = (canvas.width * scale) + "px";
        canvas.style.height = (canvas.height * scale) + "px";
    }

    function focusKeys() {
        (command || canvas).focus({ preventScroll: true });
    }

    function watchPixelRatio() {
        const query = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
        query.addEventListener("change", () => {
            fit();
            watchPixelRatio();
        }, { once: true });
    }

    // Draws on the next animation frame what the runtime has made since the last drawing.
    // A new frame's notice arrives once until then; drawing at once instead would cost the
    // browser more frames of its own. A hidden page gets no animation frames: it draws the
    // whole frame when it is shown again.
    let drawAsked = false;
    function requestDraw() {
        if (drawAsked || !running || ended) {
            return;
        }
        drawAsked = true;
        window.requestAnimationFrame(() => {
            drawAsked = false;
            if (running && !ended) {
                Module._browser_draw_frame();
                watchFrames();
            }
        });
    }

    // The notice of a new frame: the runtime's word (browser_frame_word) turning from 0 to 1,
    // waited on here without blocking, so that no message passes between the threads for
    // each frame. A browser without Atomics.waitAsync is sent gravelFrameReady instead.
    let frameWord = 0;
    let watching = false;
    function watchFrames() {
        if (!frameWord || watching) {
            return;
        }
        const wait = Atomics.waitAsync(Module.HEAP32, frameWord >> 2, 0);
        if (!wait.async) {
            requestDraw();
            return;
        }
        watching = true;
        wait.value.then(() => {
            watching = false;
            requestDraw();
        });
    }

    function lockBits(event) {
        return (event.getModifierState("CapsLock") ? 1 : 0) |
            (event.getModifierState("NumLock") ? 2 : 0) |
            (event.getModifierState("ScrollLock") ? 4 : 0);
    }

    function isBreak(event) {
        return (event.code === "Pause" && event.ctrlKey) || event.key === "Cancel";
    }

    function toggleFullscreen() {
        // Allowed only inside the handler of the key event itself.
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(() => {});
        } else if (stage.requestFullscreen) {
            stage.requestFullscreen().catch(() => {});
        }
    }

    function releaseAll() {
        for (const code of pressed.values()) {
            Module._browser_key_event(code, 0);
        }
        pressed.clear();
    }

    function answerBox(answer) {
        if (boxType < 0) {
            return;
        }
        boxType = -1;
        box.close();
        Module._browser_answer_box(answer);
        focusKeys();
    }

    // Enter answers OK or Yes, Y and N answer Yes and No, Escape answers an OK box only.
    function boxKey(event) {
        event.preventDefault();
        if (event.type !== "keydown" || event.repeat) {
            return;
        }
        const key = event.key.toLowerCase();
        if (boxType === BOX_YES_NO) {
            if (key === "enter" || key === "y") {
                answerBox(ANSWER_YES);
            } else if (key === "n") {
                answerBox(ANSWER_NO);
            }
        } else if (key === "enter" || key === "escape" || key === " ") {
            answerBox(ANSWER_OK);
        }
    }

    function keyDown(event) {
        if (!running || ended) {
            return;
        }
        if (boxType >= 0 && !isBreak(event)) {
            boxKey(event);
            return;
        }
        Module._browser_lock_keys(lockBits(event));
        let code = pressed.get(event.code);
        if (code === undefined) {
            code = Module.ccall("browser_key_code", "number", ["string", "string", "number"],
                                [event.code, event.key, event.ctrlKey ? 1 : 0]);
        }
        if (!code) {
            return;
        }
        event.preventDefault();
        if (event.altKey && code === 13 && !event.repeat) {
            toggleFullscreen();
        }
        pressed.set(event.code, code);
        Module._browser_key_event(code, 1);
        // A key may end a Pause, after which the held frame is brought up to date.
        requestDraw();
    }

    function keyUp(event) {
        if (!running || ended) {
            return;
        }
        const code = pressed.get(event.code);
        if (code === undefined) {
            if (boxType >= 0) {
                event.preventDefault();
            }
            return;
        }
        event.preventDefault();
        pressed.delete(event.code);
        Module._browser_lock_keys(lockBits(event));
        Module._browser_key_event(code, 0);
        requestDraw();
    }

    // The texts are bytes of the program's character set in the runtime's memory; each byte
    // shows as the character of the same number, as in the X dialog's fonts.
    function bytesAt(pointer, length) {
        return String.fromCharCode.apply(null, Module.HEAPU8.subarray(pointer, pointer + length));
    }

    function showBox(textPointer, textLength, captionPointer, captionLength, type) {
        const text = bytesAt(textPointer, textLength);
        const caption = bytesAt(captionPointer, captionLength);
        // The other bits of the type (system modal) change nothing on a page.
        boxType = type & BOX_TYPE_MASK;
        document.getElementById("box-caption").textContent = caption;
        document.getElementById("box-text").textContent = text;
        const buttons = document.getElementById("box-buttons");
        buttons.replaceChildren();
        const choices = boxType === BOX_YES_NO ? [["Yes", ANSWER_YES], ["No", ANSWER_NO]]
            : [["OK", ANSWER_OK]];
        for (const [label, answer] of choices) {
            const button = document.createElement("button");
            button.type = "button";
            button.textContent = label;
            button.addEventListener("click", () => answerBox(answer));
            buttons.appendChild(button);
        }
        // Keys held when the box opens are let go, as when the window loses the focus to
        // the X dialog.
        releaseAll();
        box.showModal();
    }

    function end(text, kind) {
        if (ended) {
            return;
        }
        ended = true;
        running = false;
        window.gravelState = "ended";
        if (boxType >= 0) {
            boxType = -1;
            box.close();
        }
        say(text, kind);
        canvas.classList.add("ended");
    }

    window.Module = {
        gravelFrameReady: requestDraw,
        gravelRunning() {
            running = true;
            window.gravelState = "running";
            say("Running.");
            focusKeys();
            if (typeof Atomics.waitAsync === "function") {
                frameWord = Module._browser_frame_word();
            }
            // A frame made before now has been announced already.
            requestDraw();
        },
        gravelCanvasSize(width, height) {
            canvas.width = width;
            canvas.height = height;
            image = new ImageData(width, height);
            fit();
        },
        // Rows first to first + count - 1, whole, in the runtime's memory at pointer; of them
        // the changed band, span pixels from column left, is put on the canvas.
        gravelPutRows(pointer, span, count, left, first) {
            const rowBytes = image.width * 4;
            image.data.set(Module.HEAPU8.subarray(pointer, pointer + count * rowBytes),
                           first * rowBytes);
            context.putImageData(image, 0, 0, left, first, span, count);
            if (timings.firstFrame === null) {
                timings.firstFrame = performance.now();
            }
        },
        gravelShowBox: showBox,
        onRuntimeInitialized() {
            timings.runtimeReady = performance.now();
            timings.runtimeReadyWallMs = Date.now();
        },
        // The runtime's end (runtime/platform/process_exit_browser.cpp): its workers stop
        // here, and the page says so.
        gravelEnded(status) {
            Module.PThread.terminateAllThreads();
            window.gravelExitStatus = status;
            end(`The game has ended (exit status ${status}). Reload the page to play again.`,
                "ended");
        },
        onExit(status) {
            Module.gravelEnded(status);
        },
        onAbort(what) {
            window.gravelExitStatus = -1;
            end(`The game stopped on an internal error: ${what}. Reload the page to start again.`,
                "error");
        },
        // The module and the worker script of this same build.
        locateFile: (file) => gravelHost.versioned(file),
        print: (text) => console.log(text),
        printErr: (text) => console.error(text),
    };

    // The capture phase: the box's own handling of Escape and Enter never runs first.
    window.addEventListener("keydown", keyDown, true);
    window.addEventListener("keyup", keyUp, true);
    // A page that loses the focus gets no more key releases: what was held is let go.
    window.addEventListener("blur", () => {
        if (running) {
            releaseAll();
        }
    });
    box.addEventListener("cancel", (event) => event.preventDefault());
    document.addEventListener("visibilitychange", () => {
        if (document.visibilityState === "visible" && running) {
            // Whatever the canvas held while hidden, the next frame is drawn whole.
            Module._browser_redraw_all();
            requestDraw();
        } else if (running) {
            releaseAll();
        }
    });
    window.addEventListener("resize", fit);
    if (window.visualViewport) {
        window.visualViewport.addEventListener("resize", fit);
    }
    document.addEventListener("fullscreenchange", fit);
    fit();
    watchPixelRatio();

    const script = document.createElement("script");
    script.src = gravelHost.versioned("grease-on-the-gravel.js");
    script.onerror = () => end("The game's script could not be loaded.", "error");
    document.body.appendChild(script);
})();
