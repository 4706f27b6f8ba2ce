#!/usr/bin/env node
// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end cases of the browser build, played in a headless browser.
//
//     node web_test.js --browser chromium|firefox --site DIR --demo-site DIR <case>
//
// Keys go in through the browser's input as a player types them; the screen is read back from
// the page's canvas. The timed entry throws away keys typed before it starts, so a command is
// typed only once its prompt and the running clock are on the screen.
"use strict";

const { Session, expect, launch, reportCase, serve, sleep } = require("./browser");

const CONTINUE = "Press any key to Continue...";
const CLOSING_LINE = "Press any key to continue";
const STUCK = "If you are stuck just type HELP.";
// A screen waiting for a key first throws away the keys typed before it; a short pause after
// it appears lets it get there.
const SETTLE_MS = 400;

const DESCRIPTIONS = {
    1: "You are standing at the entranceway",
    2: "The large empty stands",
    3: "A warm breeze passes by you.",
    6: "You are walking down a paved path",
    7: "Faintly, you can hear someone talking",
    9: "A large cement barrier",
    11: "You enter what you think is just a dead end,",
};
const WALK_TO_STAN = [["E", 2], ["GO SOUTH", 3], ["south", 6], ["W", 7], ["WEST", 9], ["S", 11]];

const CLOCK = /^ [ \d]{2}\d:[ \d-]\d\.\d{3}$/;

// The countdown drawn at row 2, columns 32 to 42, or null.
function clock(screen) {
    const text = screen.rows[1].slice(31, 42);
    return CLOCK.test(text) ? text : null;
}

function description(screen) {
    return screen.row(17);
}

// The turn screen of place with the entry running: the clock has been drawn, which the entry
// does only after it has thrown the old keys away.
function readyAt(place) {
    return (s) => description(s).startsWith(DESCRIPTIONS[place]) && clock(s) !== null &&
        s.row(15) === STUCK;
}

async function throughOpening(game) {
    const screen = await game.waitForText(CONTINUE, 30);
    expect(screen.row(21).startsWith(CONTINUE), `row 21 reads ${JSON.stringify(screen.row(21))}`);
    expect(screen.row(3).startsWith("A recent murder at a race track?"),
           `row 3 reads ${JSON.stringify(screen.row(3))}`);
    expect(screen.colours(3, 1) === "08", "the introduction is dark grey on black");
    await sleep(SETTLE_MS);
    await game.key("Space");
    await game.waitFor((s) => s.rows.every((r) => !r.trim()), "the nearly blank screen");
    await sleep(SETTLE_MS);
    expect(!(await game.capture()).text().trim(), "the blank screen waits for a second key");
    await game.key("Enter");
    return game.waitFor(readyAt(1), "the turn screen at the entrance");
}

async function enter(game, command, place) {
    await game.type(command);
    await game.waitFor((s) => s.contains("> " + command.toUpperCase()), `the echo of ${command}`);
    await game.key("Enter");
    return game.waitFor(readyAt(place), `location ${place} after ${command}`);
}

async function continueTo(game, predicate, what) {
    await sleep(SETTLE_MS);
    await game.key("Space");
    return game.waitFor(predicate, what);
}

async function endWithKey(game) {
    await sleep(SETTLE_MS);
    const state = await game.state();
    expect(state.state === "running", `the program waits for a last key: ${state.state}`);
    await game.key("Space");
    const status = await game.waitExit();
    expect(status === 0, `exit status ${status}`);
    const ended = await game.state();
    expect(ended.status.includes("exit status 0"), `the page says ${JSON.stringify(ended.status)}`);
}

const CASES = {
    async opening({ game }) {
        const screen = await throughOpening(game);
        expect(screen.contains("The Casebook of Detective Quorlo"), "the title card");
        expect(screen.contains("Grease on the Gravel"), "the episode's name");
        expect(screen.row(12) === "*" + "-".repeat(33) + "*   + E *" + "-".repeat(36) + "*",
               `compass row ${JSON.stringify(screen.row(12))}`);
        const title = await game.page.title();
        expect(title === "Grease on the Gravel", `page title ${JSON.stringify(title)}`);
        // Scaled by whole device pixels to fit the browser window: twice in a large window,
        // three device pixels (one and a half CSS pixels) on a screen of twice the density.
        for (const [width, height, ratio, expected] of [[1000, 720, 1, 640], [1400, 1000, 1, 1280],
                                                        [1000, 720, 2, 960]]) {
            await game.page.setViewport({ width, height, deviceScaleFactor: ratio });
            const shown = () => game.page.evaluate(() => {
                const canvas = document.getElementById("screen");
                return [canvas.getBoundingClientRect().width, canvas.getBoundingClientRect().height,
                        getComputedStyle(canvas).imageRendering];
            });
            const fits = (size) => size[0] === expected && size[1] === expected * 400 / 640 &&
                ["pixelated", "crisp-edges"].includes(size[2]);
            await game.waitForState(async () => fits(await shown()),
                                    `a ${width} x ${height} window at ${ratio} device pixels ` +
                                    `to show the screen ${expected} pixels wide`);
        }
        const first = clock(screen);
        expect(first.startsWith("  30:") || first.startsWith("  29:"), `clock ${first}`);
        // The countdown runs on the canvas.
        await game.waitFor((s) => clock(s) !== null && clock(s) !== first, "the clock moving");
    },

    // The page is told of a new frame through a word of shared memory it waits on, with no
    // message from the runtime for each frame; a browser without Atomics.waitAsync is sent
    // the messages instead, and plays the same.
    async frame_notices({ browser, url, errors }) {
        for (const waits of [true, false]) {
            const game = await Session.open(browser, url, async (page) => {
                if (!waits) {
                    await page.evaluateOnNewDocument(() => { delete Atomics.waitAsync; });
                }
            });
            try {
                const screen = await throughOpening(game);
                await game.page.evaluate(() => {
                    window.frameMessages = 0;
                    const ready = Module.gravelFrameReady;
                    Module.gravelFrameReady = () => {
                        window.frameMessages += 1;
                        ready();
                    };
                });
                await game.waitFor((s) => clock(s) !== clock(screen), "the clock moving");
                const messages = await game.page.evaluate(() => window.frameMessages);
                expect(waits ? messages === 0 : messages > 0,
                       `${messages} frame messages while the clock ran, Atomics.waitAsync ` +
                       (waits ? "there" : "taken away"));
                await enter(game, "E", 2);
            } finally {
                errors.push(...game.errors);
                await game.page.close();
            }
        }
    },

    async walk_and_solve({ game }) {
        await throughOpening(game);
        for (const [command, place] of WALK_TO_STAN) {
            await enter(game, command, place);
        }
        await game.type("PRESENT EVIDENCE");
        await game.waitForText("> PRESENT EVIDENCE");
        await game.key("Enter");
        let page = await game.waitFor((s) => s.row(18).startsWith("The others look on"),
                                      "the first page of the solved case");
        expect(page.row(1).startsWith("Just as you are going over the notes"),
               `row 1 reads ${JSON.stringify(page.row(1))}`);
        expect(page.row(6).startsWith("-I did it.-"), `row 6 reads ${JSON.stringify(page.row(6))}`);
        expect(page.colours(1, 1) === "1E", "the solved case is yellow on blue");
        expect(page.colours(25, 80)[0] === "1", "the whole page is blue");
        await sleep(SETTLE_MS);
        expect((await game.capture()).row(18).startsWith("The others look on"),
               "the first page waits for a key");
        page = await continueTo(game, (s) => s.row(11).startsWith("The Casebook of Detective"),
                                "the second page");
        expect(page.row(9) === "Stay Tuned...for another thrilling case from...",
               `row 9 reads ${JSON.stringify(page.row(9))}`);
        expect(page.row(11) ===
               "The Casebook of Detective Quorlo Episode 15: The Silent Kettle",
               `row 11 reads ${JSON.stringify(page.row(11))}`);
        expect(page.colours(9, 1) === "1E", "the second page is yellow on blue");
        const end = await continueTo(game, (s) => s.row(25) === CLOSING_LINE, "the closing line");
        expect(end.row(11) === page.row(11), "the last page stays above the closing line");
        await endWithKey(game);
    },

    async help({ game }) {
        await throughOpening(game);
        await game.type("help");
        await game.waitForText("> HELP");
        await game.key("Enter");
        const screen = await game.waitForText("HERE ARE SOME BASIC COMMANDS THAT CAN BE USED");
        expect(screen.contains("PRESENT EVIDENCE             - WHEN YOU THINK YOU'VE SOLVED"),
               "the help lists PRESENT EVIDENCE");
        await game.waitForText("PRESS ANY KEY...");
        await sleep(SETTLE_MS);
        await game.key("Space");
        await game.waitFor(readyAt(1), "the turn screen again");
    },

    async quit({ game }) {
        await throughOpening(game);
        await enter(game, "E", 2);
        await game.type("q");
        await game.waitForText("> Q");
        await game.key("Enter");
        const screen = await game.waitFor((s) => s.row(25) === CLOSING_LINE, "the closing line");
        expect(description(screen).startsWith(DESCRIPTIONS[2]),
               "the turn screen stays above the closing line");
        await endWithKey(game);
    },

    async pause_holds({ game }) {
        await throughOpening(game);
        await game.key("Pause");
        await sleep(300);
        const held = clock(await game.capture());
        await sleep(1200);
        expect(clock(await game.capture()) === held, "the clock stands while the program is held");
        // The key that resumes is swallowed: it is not typed at the prompt.
        await game.key("x");
        await game.waitFor((s) => clock(s) !== held, "the clock running again");
        await sleep(SETTLE_MS);
        expect(!(await game.capture()).contains("> X"), "the resuming key was typed");
        // Ctrl+Break ends the program.
        await game.chord("Control", "Pause");
        const status = await game.waitExit();
        expect(status === 0, `exit status ${status} after Ctrl+Break`);
    },

    // A player who types at once when the next turn screen appears loses no key. The key goes
    // in as soon as the canvas first shows the new turn screen, before the countdown is drawn:
    // the entry draws the countdown only after it has thrown away the keys typed before, so a
    // key typed once the countdown shows could never be lost. The page itself watches every
    // animation frame for the turn screen (the line of row 15 drawn, row 17 changed from the
    // entrance's description), which a capture polled from here would see frames too late.
    async key_soon_after_turn_screen({ game }) {
        await throughOpening(game);
        await game.page.evaluate(() => {
            const canvas = document.getElementById("screen");
            const context = canvas.getContext("2d");
            const rowHeight = canvas.height / 25;
            const band = (row) => Array.from(
                context.getImageData(0, (row - 1) * rowHeight, canvas.width, rowHeight).data).join();
            const stuck = band(15);
            const entrance = band(17);
            const blank = band(25);
            window.turnScreenSeen = false;
            function look() {
                const description = band(17);
                if (band(15) === stuck && description !== entrance && description !== blank) {
                    window.turnScreenSeen = true;
                    window.countdownSeenWithIt = band(2) !== blank;
                    return;
                }
                window.requestAnimationFrame(look);
            }
            window.requestAnimationFrame(look);
        });
        await game.type("E");
        await game.waitForText("> E");
        await game.key("Enter");
        await game.page.waitForFunction(() => window.turnScreenSeen, { polling: "raf",
                                                                       timeout: 20000 });
        await game.key("l");
        const countdown = await game.page.evaluate(() => window.countdownSeenWithIt);
        console.log(`the turn screen's first frame ${countdown ? "with" : "without"} the countdown`);
        await game.waitFor(readyAt(2), "location 2");
        await game.waitForText("> L", 5);
    },

    // Frames made while the page is hidden are never drawn; shown again, the page draws the
    // newest whole, not only its changes from a frame the canvas never held.
    async hidden_page({ game }) {
        await throughOpening(game);
        const other = await game.page.browser().newPage();
        await other.bringToFront();
        await game.waitForState(async () => (await game.page.evaluate(() => document.hidden)),
                                "the game's page hidden");
        await game.type("E");
        await game.key("Enter");
        await sleep(1500);
        await game.page.bringToFront();
        const screen = await game.waitFor(readyAt(2), "location 2 drawn whole");
        expect(!screen.contains("?"), `cells no glyph explains:\n${screen}`);
        // The compass changed in a frame the hidden page never drew: west now, not east.
        expect(screen.row(12) === "*" + "-".repeat(33) + "* W +   *" + "-".repeat(36) + "*",
               `compass row ${JSON.stringify(screen.row(12))}`);
        await other.close();
    },

    async keys_reach_program({ demo }) {
        await demo.waitForText("KEYS: type keys, Enter ends");
        // Puppeteer's key names, and the keystroke (byte values) the window gives for each.
        const keystrokes = [
            [["a"], "97"], [["F1"], "0 59"], [["ArrowUp"], "0 72"], [["Escape"], "27"],
            [["Alt", "x"], "0 45"], [["Backspace"], "8"], [["F12"], "0 134"], [["Home"], "0 71"],
            [["Delete"], "0 83"], [["PageUp"], "0 73"], [["Tab"], "9"], [["Shift", "Tab"], "0 15"],
            [["Control", "a"], "1"], [["Control", "ArrowLeft"], "0 115"], [["F5"], "0 63"],
            [["Shift", "A"], "65"],
            // The keypad's 7: Home with Num Lock off (as headless Chromium sends it), the digit
            // with Num Lock on (as Firefox's driver does).
            [["Numpad7"], { Home: "0 71", 7: "55" }],
        ];
        await demo.page.evaluate(() => window.addEventListener("keydown", (event) => {
            window.lastKey = event.key;
        }, true));
        const echoed = [];
        for (const [keys, meanings] of keystrokes) {
            if (keys.length === 2) {
                await demo.chord(keys[0], keys[1]);
            } else {
                await demo.key(keys[0]);
            }
            const keystroke = typeof meanings === "string" ? meanings
                : meanings[await demo.page.evaluate(() => window.lastKey)];
            echoed.push(`KEY ${keystroke}`);
            const expected = echoed.join("|");
            await demo.waitFor((s) => s.rows.filter((r) => r.startsWith("KEY "))
                .map((r) => r.trimEnd()).join("|") === expected, `${keys.join("+")} read as ${keystroke}`);
        }
        // The browser's own actions of those keys did not happen: still the same page.
        const state = await demo.state();
        expect(state.state === "running", `the page is still running: ${state.state}`);

        // A held key repeats as in the window: every repeat is a keystroke of its own.
        for (let n = 0; n < 3; ++n) {
            await demo.page.keyboard.down("b");
        }
        await demo.page.keyboard.up("b");
        echoed.push("KEY 98", "KEY 98", "KEY 98");
        await demo.waitFor((s) => s.rows.filter((r) => r.startsWith("KEY "))
            .map((r) => r.trimEnd()).join("|") === echoed.join("|"), "three b from one held key");

        // Alt+Enter switches the page to full screen and back, and types nothing.
        const fullscreen = () => demo.page.evaluate(() => document.fullscreenElement?.id ?? "");
        await demo.chord("Alt", "Enter");
        await demo.waitForState(async () => (await fullscreen()) === "stage", "full screen");
        await demo.chord("Alt", "Enter");
        await demo.waitForState(async () => (await fullscreen()) === "", "the page again");

        // A page that loses the focus lets go of the keys held: Shift held across the loss
        // no longer makes Tab a Shift+Tab.
        await demo.page.keyboard.down("Shift");
        await demo.page.evaluate(() => window.dispatchEvent(new Event("blur")));
        await demo.page.evaluate(() => {
            for (const type of ["keydown", "keyup"]) {
                window.dispatchEvent(new KeyboardEvent(type, { code: "Tab", key: "Tab" }));
            }
        });
        echoed.push("KEY 9");
        await demo.waitFor((s) => s.rows.filter((r) => r.startsWith("KEY "))
            .map((r) => r.trimEnd()).join("|") === echoed.join("|"), "Tab without Shift");
        await demo.page.keyboard.up("Shift");
    },

    async error_box({ demo }) {
        await demo.waitForText("KEYS: type keys, Enter ends");
        await demo.key("Enter");
        await demo.waitForText("A KEY RAISES ERROR 5");
        await demo.key("Space");
        let state = await demo.waitForState((s) => s.box, "the error box");
        const box = await demo.page.evaluate(() => ({
            caption: document.getElementById("box-caption").textContent,
            text: document.getElementById("box-text").textContent,
            buttons: [...document.querySelectorAll("#box-buttons button")].map((b) => b.textContent),
        }));
        expect(box.caption === "Unhandled Error #5", `caption ${JSON.stringify(box.caption)}`);
        expect(box.text.includes("Illegal function call") && box.text.includes("Continue?") &&
               box.text.includes("Line: "), `text ${JSON.stringify(box.text)}`);
        expect(JSON.stringify(box.buttons) === '["Yes","No"]', `buttons ${box.buttons}`);
        // Escape does not answer a Yes/No box.
        await demo.key("Escape");
        await sleep(SETTLE_MS);
        state = await demo.state();
        expect(state.box, "Escape closed the box");
        await demo.key("y");
        const screen = await demo.waitForText("AFTER YES");
        expect(!(await demo.state()).box, "the box is gone");
        expect(!screen.contains("KEY 121"), "the answer reached the program as a key");
        await sleep(SETTLE_MS);
        await demo.key("Space");
        await demo.waitForState((s) => s.box, "the second error box");
        // Answered with the mouse this time.
        await demo.page.click("#box-buttons button:nth-child(2)");
        const status = await demo.waitExit();
        expect(status === 0, `exit status ${status} after No`);
    },
};

// The page each case opens, when not the game's: the demo's, or none for a case given the
// browser, which opens its pages itself. (The page on hosts without the isolation headers:
// host_test.js.)
const PAGES = { keys_reach_program: "demo", error_box: "demo", frame_notices: "browser" };

function parse(argv) {
    const options = { browser: "chromium", site: null, demoSite: null, case: null };
    for (let i = 0; i < argv.length; ++i) {
        if (argv[i] === "--browser") {
            options.browser = argv[++i];
        } else if (argv[i] === "--site") {
            options.site = argv[++i];
        } else if (argv[i] === "--demo-site") {
            options.demoSite = argv[++i];
        } else {
            options.case = argv[i];
        }
    }
    if (!CASES[options.case] || !options.site || !options.demoSite) {
        console.error(`usage: web_test.js --browser B --site DIR --demo-site DIR <case>\n` +
                      `cases: ${Object.keys(CASES).join(" ")}`);
        process.exit(2);
    }
    return options;
}

async function main() {
    const options = parse(process.argv.slice(2));
    const run = CASES[options.case];
    const wants = PAGES[options.case] || "game";
    const site = wants === "demo" ? options.demoSite : options.site;
    const server = await serve(site);
    const browser = await launch(options.browser);
    const passed = await reportCase(`${options.case} (${options.browser})`, async () => {
        if (wants === "browser") {
            const errors = [];
            await run({ browser: browser.browser, url: server.url, errors });
            return { errors };
        }
        const session = await Session.open(browser.browser, server.url);
        await run({ [wants]: session });
        return session;
    });
    await browser.close();
    server.stop();
    process.exit(passed ? 0 : 1);
}

main();
