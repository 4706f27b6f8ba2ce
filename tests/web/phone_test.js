// SPDX-License-Identifier: GPL-2.0-or-later
// The page on a phone, in headless Chromium's device emulation (touch, a phone's viewport
// and pixel ratio): a tap brings up the keyboard (focuses the command input), a command
// typed as an Android keyboard sends it and the on-screen Enter button reach the next place,
// and the whole 80 columns are on the screen at every portrait phone width.
//
//     node phone_test.js --site DIR <case> [--screenshot FILE]
//
// --screenshot saves the phone in portrait with its keyboard's space taken (headless
// Chromium shows no keyboard: the visible height is that left above one).
"use strict";

const fs = require("fs");

const { expect, sleep } = require("./browser");
const { PhoneKeyboard, SETTLE_MS, readyAt, runCase, throughOpening } = require("./game_steps");

// Portrait phones from 360 to 430 CSS pixels wide: width, height, device pixel ratio.
const PHONES = [
    [360, 780, 3], [390, 844, 3], [393, 851, 2.75], [412, 915, 2.625], [430, 932, 3],
];
const KEYBOARD_HEIGHT = 336;
const MOBILE_AGENT = "Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 " +
    "(KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36";

function screenshotFile() {
    const at = process.argv.indexOf("--screenshot");
    return at > 0 ? process.argv[at + 1] : null;
}

function emulate(page, [width, height, ratio]) {
    return page.emulate({
        userAgent: MOBILE_AGENT,
        viewport: { width, height, deviceScaleFactor: ratio, isMobile: true, hasTouch: true },
    });
}

function focusedId(page) {
    return page.evaluate(() => document.activeElement?.id ?? "");
}

// The canvas's place in the visible part of the page, in CSS pixels.
function canvasPlace(page) {
    return page.evaluate(() => {
        const rect = document.getElementById("screen").getBoundingClientRect();
        const view = window.visualViewport;
        return {
            left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom,
            width: view.width, height: view.height,
            smooth: document.getElementById("screen").classList.contains("smooth"),
        };
    });
}

// In a screenshot of what the phone shows, the right end of the lit pixels in the band of the
// compass's row (row 12, a rule from column 1 to column 80): the 80th column is shown when
// that end lies within the last cell of the canvas and inside the viewport.
async function compassRowRightEnd(page) {
    const shot = await page.screenshot({ encoding: "base64" });
    return page.evaluate(async (shot) => {
        const image = new Image();
        image.src = "data:image/png;base64," + shot;
        await image.decode();
        const scratch = document.createElement("canvas");
        scratch.width = image.width;
        scratch.height = image.height;
        const context = scratch.getContext("2d");
        context.drawImage(image, 0, 0);
        const rect = document.getElementById("screen").getBoundingClientRect();
        const scale = image.width / window.innerWidth;
        const rowHeight = rect.height / 25;
        const y = Math.round((rect.top + rowHeight * 11.5) * scale);
        const line = context.getImageData(0, y - 2, image.width, 5).data;
        let right = -1;
        for (let x = 0; x < image.width; ++x) {
            for (let dy = 0; dy < 5; ++dy) {
                const at = (dy * image.width + x) * 4;
                if (line[at] + line[at + 1] + line[at + 2] > 150) {
                    right = x;
                }
            }
        }
        return { right: right / scale, canvasRight: rect.right, cell: rect.width / 80,
                 viewport: window.innerWidth };
    }, shot);
}

// Keeps a picture of the phone with the keyboard's space drawn in below what is visible.
async function savePortrait(page, file, phone) {
    const [width, height, ratio] = phone;
    const shot = await page.screenshot({ encoding: "base64" });
    const frame = await page.browser().newPage();
    await frame.setViewport({ width, height, deviceScaleFactor: ratio });
    await frame.setContent(`<body style="margin:0;background:#000">
        <img src="data:image/png;base64,${shot}" style="display:block;width:${width}px">
        <div style="height:${KEYBOARD_HEIGHT}px;background:#333;color:#999;display:flex;
            align-items:center;justify-content:center;font:16px sans-serif">
            on-screen keyboard</div></body>`);
    await frame.screenshot({ path: file });
    await frame.close();
}

const CASES = {
    // Tap, type as an Android keyboard, the Enter button, the next place; the focus never
    // leaves the input.
    async tap_type_enter({ game, page, url }) {
        await emulate(page, PHONES[1]);
        await page.goto(url);
        await game.waitForState((s) => s.state === "running", "the game running");
        await page.tap("#screen");
        expect(await focusedId(page) === "command", "a tap on the screen focused the input");
        // Even a moment without the focus would put a phone's keyboard down.
        await page.evaluate(() => {
            window.inputBlurs = 0;
            document.getElementById("command").addEventListener("blur", () => ++window.inputBlurs);
        });

        const enterButton = '#touch-keys [data-key="enter"]';
        await throughOpening(game, () => page.tap(enterButton));
        expect(await focusedId(page) === "command", "the Enter button took the focus");

        const phone = await PhoneKeyboard.attach(page);
        await phone.type("e");
        await game.waitForText("> E");
        await page.tap(enterButton);
        await game.waitFor(readyAt(2), "location 2 after the Enter button");

        // Backspace from the row takes back a letter typed by the keyboard.
        await phone.type("go sx");
        await game.waitForText("> GO SX");
        await page.tap('#touch-keys [data-key="backspace"]');
        await game.waitFor((s) => s.contains("> GO S") && !s.contains("> GO SX"),
                           "the X taken back");
        await phone.type("outh");
        await game.waitForText("> GO SOUTH");
        await page.tap(enterButton);
        await game.waitFor(readyAt(3), "location 3");
        await page.tap("#screen");
        expect(await focusedId(page) === "command", "the buttons took the focus");
        const blurs = await page.evaluate(() => window.inputBlurs);
        expect(blurs === 0, `the input lost the focus ${blurs} times to the buttons or the screen`);

        // The time left, said in the live region.
        const readings = () => page.evaluate(
            () => document.getElementById("reading").childElementCount);
        const before = await readings();
        await page.tap('#touch-keys [data-key="time"]');
        await game.waitForState(async () => (await readings()) > before, "the time said");
        const said = await page.evaluate(
            () => document.getElementById("reading").lastElementChild.textContent);
        expect(/\d:\d\d/.test(said), `the time reads ${JSON.stringify(said)}`);

        // Full screen and back; the screen still fits the phone's width.
        const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id ?? "");
        await page.tap('#touch-keys [data-key="fullscreen"]');
        await game.waitForState(async () => (await fullscreen()) === "stage", "full screen");
        const place = await canvasPlace(page);
        expect(place.left >= 0 && place.right <= place.width + 0.5,
               `the screen in full screen: ${JSON.stringify(place)}`);
        await page.tap('#touch-keys [data-key="fullscreen"]');
        await game.waitForState(async () => (await fullscreen()) === "", "the page again");
        expect(await focusedId(page) === "command", "full screen took the focus");

        // Pause from the row holds the clock; a key typed then resumes and is not typed.
        await page.tap('#touch-keys [data-key="pause"]');
        await sleep(SETTLE_MS);
        const held = (await game.capture()).rows[1];
        await sleep(1200);
        expect((await game.capture()).rows[1] === held, "the clock ran on after Pause");
        await page.tap('#touch-keys [data-key="break"]');
        const status = await game.waitExit();
        expect(status === 0, `exit status ${status} after Ctrl+Break`);
    },

    // Every portrait width shows all 80 columns, as large as the width allows; with the
    // keyboard up the screen stays in the part of the page left above it.
    async fits_portrait({ game, page, url }) {
        await emulate(page, PHONES[1]);
        await page.goto(url);
        await game.waitForState((s) => s.state === "running", "the game running");
        await page.tap("#screen");
        await throughOpening(game, () => page.tap('#touch-keys [data-key="enter"]'));
        for (const phone of PHONES) {
            await emulate(page, phone);
            await game.waitForState(async () => {
                const place = await canvasPlace(page);
                return place.left >= 0 && Math.abs(place.right - place.width) < 1.5 &&
                    Math.abs(place.left - (place.width - place.right)) < 1;
            }, `the screen filling the width at ${phone.join(" x ")}`);
            const place = await canvasPlace(page);
            expect(place.smooth, "a phone's screen is not scaled by whole device pixels");
            const compass = await compassRowRightEnd(page);
            expect(compass.right > compass.canvasRight - compass.cell &&
                   compass.right <= compass.viewport,
                   `column 80 not shown at ${phone.join(" x ")}: ${JSON.stringify(compass)}`);
        }
        // The keyboard takes the lower part: the visible part is shorter.
        const [width, height, ratio] = PHONES[1];
        await emulate(page, [width, height - KEYBOARD_HEIGHT, ratio]);
        await game.waitForState(async () => {
            const place = await canvasPlace(page);
            return place.top >= 0 && place.bottom <= place.height && place.right <= place.width;
        }, "the screen above the keyboard");
        const file = screenshotFile();
        if (file) {
            await savePortrait(page, file, PHONES[1]);
            fs.accessSync(file);
        }
    },
};

runCase(CASES, process.argv.slice(2).filter((arg, i, all) =>
    arg !== "--screenshot" && all[i - 1] !== "--screenshot"));
