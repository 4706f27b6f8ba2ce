// SPDX-License-Identifier: GPL-2.0-or-later
// Steps of the game shared by the page's input and phone cases: where a turn screen is ready
// for a command, typing as a phone keyboard sends it (input events alone), the accessibility
// tree, and the running of one case with its server and browser.
"use strict";

const { Session, launch, reportCase, serve, sleep } = require("./browser");

// A screen waiting for a key first throws away the keys typed before it; a short pause after
// it appears lets it get there.
const SETTLE_MS = 400;
const CONTINUE = "Press any key to Continue...";
const STUCK = "If you are stuck just type HELP.";
const CLOCK = /^ [ \d]{2}\d:[ \d-]\d\.\d{3}$/;

const DESCRIPTIONS = {
    1: "You are standing at the entranceway",
    2: "The large empty stands",
    3: "A warm breeze passes by you.",
    6: "You are walking down a paved path",
};

function clock(screen) {
    const text = screen.rows[1].slice(31, 42);
    return CLOCK.test(text) ? text : null;
}

// The turn screen of place with the entry running: the clock has been drawn, which the entry
// does only after it has thrown the old keys away.
function readyAt(place) {
    return (s) => s.row(17).startsWith(DESCRIPTIONS[place]) && clock(s) !== null &&
        s.row(15) === STUCK;
}

// The title card and the blank screen, each closed by pressKey, to the first turn screen.
async function throughOpening(game, pressKey) {
    await game.waitForText(CONTINUE, 30);
    await sleep(SETTLE_MS);
    await pressKey();
    await game.waitFor((s) => s.rows.every((r) => !r.trim()), "the nearly blank screen");
    await sleep(SETTLE_MS);
    await pressKey();
    return game.waitFor(readyAt(1), "the turn screen at the entrance");
}

// Text typed as an Android keyboard gives it: a key-down with no key ("Unidentified", key
// code 229) and its release around each insertion, the insertion itself an input event of
// the browser's own (CDP Input.insertText: beforeinput and input, no key events).
class PhoneKeyboard {
    constructor(page, client) {
        this.page = page;
        this.client = client;
    }

    static async attach(page) {
        return new PhoneKeyboard(page, await page.createCDPSession());
    }

    unidentifiedKey(type) {
        return this.page.evaluate((type) => {
            document.getElementById("command").dispatchEvent(new KeyboardEvent(type, {
                key: "Unidentified", code: "", keyCode: 229, which: 229, bubbles: true,
                cancelable: true, composed: true,
            }));
        }, type);
    }

    async insert(text) {
        await this.unidentifiedKey("keydown");
        await this.client.send("Input.insertText", { text });
        await this.unidentifiedKey("keyup");
    }

    // Letter by letter, as a keyboard without word prediction sends them.
    async type(text) {
        for (const character of text) {
            await this.insert(character);
            await sleep(20);
        }
    }

    // A word being composed (underlined, predictive text), then committed as the keyboard's
    // suggestion: every composition step and the commit are input events.
    async compose(steps, committed) {
        for (const text of steps) {
            await this.unidentifiedKey("keydown");
            const end = text.length;
            await this.client.send("Input.imeSetComposition",
                                   { text, selectionStart: end, selectionEnd: end });
            await this.unidentifiedKey("keyup");
            await sleep(20);
        }
        await this.insert(committed);
    }

    // The keyboard's word suggestion: the last word is selected and replaced whole.
    async replaceLastWord(word) {
        await this.page.evaluate(() => {
            const input = document.getElementById("command");
            const start = input.value.lastIndexOf(" ") + 1;
            input.setSelectionRange(start, input.value.length);
        });
        await this.insert(word);
    }

    // A spelling correction as Chromium reports it: the value changed and one input event of
    // type insertReplacementText.
    replacementText(from, to) {
        return this.page.evaluate((from, to) => {
            const input = document.getElementById("command");
            const start = input.value.lastIndexOf(from);
            input.dispatchEvent(new InputEvent("beforeinput", {
                inputType: "insertReplacementText", data: to, bubbles: true, cancelable: true,
            }));
            input.value = input.value.slice(0, start) + to + input.value.slice(start + from.length);
            input.dispatchEvent(new InputEvent("input", {
                inputType: "insertReplacementText", data: to, bubbles: true,
            }));
        }, from, to);
    }

    // The keyboard's Enter: a key-down named Enter without a DOM code, as some keyboards send.
    enter() {
        return this.page.evaluate(() => {
            const input = document.getElementById("command");
            for (const type of ["keydown", "keyup"]) {
                input.dispatchEvent(new KeyboardEvent(type, {
                    key: "Enter", code: "", keyCode: 13, which: 13, bubbles: true, cancelable: true,
                    composed: true,
                }));
            }
        });
    }
}

// The page's accessibility tree as Chromium gives it to screen readers: { nodes, byId,
// text(node) } where text is the names of the node's text descendants, one per line.
async function accessibilityTree(page) {
    const client = await page.createCDPSession();
    await client.send("Accessibility.enable");
    const { nodes } = await client.send("Accessibility.getFullAXTree");
    await client.detach();
    const byId = new Map(nodes.map((node) => [node.nodeId, node]));
    const text = (node) => {
        const lines = [];
        const walk = (current) => {
            if (!current.ignored && current.role?.value === "StaticText") {
                lines.push(current.name?.value ?? "");
            }
            for (const id of current.childIds || []) {
                if (byId.has(id)) {
                    walk(byId.get(id));
                }
            }
        };
        walk(node);
        return lines.join("\n");
    };
    const find = (role, predicate = () => true) =>
        nodes.filter((node) => !node.ignored && node.role?.value === role && predicate(node));
    return { nodes, byId, text, find };
}

// Runs cases[name] against the game's site, served with the isolation headers, in a new
// headless Chromium; prints the outcome and ends the process with its status.
async function runCase(cases, argv) {
    let site = null;
    let name = null;
    for (let i = 0; i < argv.length; ++i) {
        if (argv[i] === "--site") {
            site = argv[++i];
        } else {
            name = argv[i];
        }
    }
    if (!cases[name] || !site) {
        console.error(`usage: --site DIR <case>\ncases: ${Object.keys(cases).join(" ")}`);
        process.exit(2);
    }
    const server = await serve(site, true);
    const browser = await launch("chromium");
    const passed = await reportCase(name, async () => {
        const page = await browser.browser.newPage();
        const game = new Session(page);
        await cases[name]({ game, page, url: server.url });
        return game;
    });
    await browser.close();
    server.stop();
    process.exit(passed ? 0 : 1);
}

module.exports = {
    DESCRIPTIONS, PhoneKeyboard, SETTLE_MS, accessibilityTree, clock, readyAt, runCase,
    throughOpening,
};
