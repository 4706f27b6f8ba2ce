// SPDX-License-Identifier: GPL-2.0-or-later
// The page for players who hear the game or type without key events, in headless Chromium:
// what screen readers get from the accessibility tree (the live region with what the screen
// says, the named command input, the canvas as an image), and commands typed through input
// events alone as phone keyboards, dictation and screen readers send them.
//
//     node text_test.js --site DIR <case>
"use strict";

const { expect, sleep } = require("./browser");
const {
    DESCRIPTIONS, PhoneKeyboard, accessibilityTree, readyAt, runCase, throughOpening,
} = require("./game_steps");

// The kinds of reading the runtime gives the page (runtime/display/screen_reading.h).
const SCREEN = 0;
const COMMAND = 1;

// The row that echoes the command being typed.
function echo(screen) {
    return (screen.rows.find((row) => row.startsWith("> ")) || "").trimEnd();
}

async function echoIs(game, command) {
    const screen = await game.waitFor((s) => echo(s) === `> ${command}`,
                                      `the echo "> ${command}"`);
    // A key given twice would show only after another pass.
    await sleep(300);
    const again = echo(await game.capture());
    expect(again === `> ${command}`, `the echo became ${JSON.stringify(again)}`);
    const value = await game.page.evaluate(() => document.getElementById("command").value);
    expect(value.toUpperCase() === command, `the input holds ${JSON.stringify(value)}`);
    return screen;
}

async function logText(page) {
    const tree = await accessibilityTree(page);
    const logs = tree.find("log");
    expect(logs.length === 1, `${logs.length} logs in the accessibility tree`);
    return tree.text(logs[0]);
}

async function openGame(game, url) {
    await game.page.setViewport({ width: 1000, height: 720 });
    await game.page.goto(url);
    await game.waitForState((s) => s.state === "running", "the game running");
}

const CASES = {
    // What a screen reader finds on the page, whatever the runtime says.
    async accessibility_tree({ game, url }) {
        await openGame(game, url);
        const tree = await accessibilityTree(game.page);
        const inputs = tree.find("textbox");
        expect(inputs.length === 1 && inputs[0].name?.value === "Command",
               `text boxes: ${JSON.stringify(inputs.map((n) => n.name?.value))}`);
        expect(inputs[0].properties.some((p) => p.name === "focused" && p.value.value),
               "the command input has the focus");
        const images = tree.find("image", (n) => n.name?.value.startsWith("The game's screen"));
        expect(images.length === 1, "the canvas is an image named as the game's screen");
        expect(tree.text(images[0]) === "" && (images[0].childIds || []).length === 0,
               "the canvas has content a screen reader would read");
        const logs = tree.find("log");
        expect(logs.length === 1, "one live region of role log");
        const live = logs[0].properties.find((p) => p.name === "live");
        expect(live && live.value.value === "polite", `the log is ${JSON.stringify(live)}`);
        const names = tree.find("button").map((n) => n.name?.value);
        for (const name of ["Enter", "Backspace", "Escape", "Pause", "Control+Break",
                            "Time left", "Full screen"]) {
            expect(names.includes(name), `no button named ${name}: ${JSON.stringify(names)}`);
        }
    },

    // The live region keeps the last few screens, each line a line of text; the player's own
    // commands are not said back.
    async log_keeps_last_screens({ game, url }) {
        await openGame(game, url);
        // The opening is said once it has settled; nothing more until a key.
        await game.waitForState(async () => (await logText(game.page))
            .includes("Press any key to Continue..."), "the opening in the log");
        await game.page.evaluate(() => {
            document.getElementById("reading").replaceChildren();
        });
        await game.page.evaluate((screen, command) => {
            for (let n = 1; n <= 9; ++n) {
                Module.gravelSay(screen, `Screen ${n}, first line\nScreen ${n}, second line`);
            }
            Module.gravelSay(command, "GO NORTH");
        }, SCREEN, COMMAND);
        const text = await logText(game.page);
        const expected = [];
        for (let n = 4; n <= 9; ++n) {
            expected.push(`Screen ${n}, first line`, `Screen ${n}, second line`);
        }
        expect(text === expected.join("\n"), `the log reads:\n${text}`);
    },

    // The runtime's stream reaches the log: the opening, and after a move the new place.
    async log_after_move({ game, url }) {
        await openGame(game, url);
        await throughOpening(game, () => game.key("Enter"));
        await game.waitForState(async () => (await logText(game.page))
            .includes(DESCRIPTIONS[1]), "the entrance in the log");
        await game.type("E");
        await game.key("Enter");
        await game.waitFor(readyAt(2), "location 2");
        await game.waitForState(async () => (await logText(game.page))
            .includes(DESCRIPTIONS[2]), "the stands in the log");
        const text = await logText(game.page);
        expect(!text.includes("> E"), `the command was said back:\n${text}`);
    },

    // Commands typed by input events alone: letter by letter, a composed word, a word the
    // keyboard replaces, a spelling correction, a deletion; Enter from a key-down without a
    // DOM code. Each command's echo shows every letter once.
    async typing_by_input_events({ game, url }) {
        await openGame(game, url);
        await throughOpening(game, () => game.key("Enter"));
        await game.page.click("#screen");
        const focused = await game.page.evaluate(() => document.activeElement.id);
        expect(focused === "command", `a click on the screen focused ${focused}`);
        const phone = await PhoneKeyboard.attach(game.page);

        await phone.type("e");
        await echoIs(game, "E");
        await phone.enter();
        await game.waitFor(readyAt(2), "location 2");
        const left = await game.page.evaluate(() => document.getElementById("command").value);
        expect(left === "", `the input kept ${JSON.stringify(left)} after Enter`);

        await phone.compose(["G", "Go"], "Go");
        await phone.type(" soth");
        await echoIs(game, "GO SOTH");
        await phone.replaceLastWord("south");
        await echoIs(game, "GO SOUTH");
        await phone.enter();
        await game.waitFor(readyAt(3), "location 3");

        await phone.type("souhtx");
        await echoIs(game, "SOUHTX");
        await game.page.evaluate(() => {
            const input = document.getElementById("command");
            input.value = input.value.slice(0, -1);
            input.dispatchEvent(new InputEvent("input", { inputType: "deleteContentBackward",
                                                          bubbles: true }));
        });
        await echoIs(game, "SOUHT");
        await phone.replacementText("souht", "south");
        await echoIs(game, "SOUTH");
        await phone.enter();
        await game.waitFor(readyAt(6), "location 6");

        // A keyboard that sends a real key and inserts its letter all the same (as some
        // phone keyboards do, whatever the key handler does): the letter goes once.
        await game.page.evaluate(() => {
            document.getElementById("command").dispatchEvent(new KeyboardEvent("keydown", {
                key: "n", code: "KeyN", keyCode: 78, bubbles: true, cancelable: true,
            }));
        });
        await phone.client.send("Input.insertText", { text: "n" });
        await game.page.evaluate(() => {
            document.getElementById("command").dispatchEvent(new KeyboardEvent("keyup", {
                key: "n", code: "KeyN", keyCode: 78, bubbles: true, cancelable: true,
            }));
        });
        await echoIs(game, "N");
        // A desktop key typed into the input still goes by its key event, once.
        await game.type("e");
        await echoIs(game, "NE");
    },
};

runCase(CASES, process.argv.slice(2));
