// SPDX-License-Identifier: GPL-2.0-or-later
// Headless browsers driving the page: a local server for the built site, a browser started
// through puppeteer-core with the browser installed on this machine, and a session that types
// keys as a player does and reads the canvas back as text.
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const readline = require("readline");
const puppeteer = require("puppeteer-core");

const { decode } = require("./screen_text");

const SOURCE = path.resolve(__dirname, "..", "..");
const POLL_MS = 50;

class WebTestFailure extends Error {}

function expect(condition, message) {
    if (!condition) {
        throw new WebTestFailure(message);
    }
}

function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// Serves site on a free port: through tools/serve_web.py, or without the isolation headers
// through Python's plain server. Resolves to { url, stop }.
function serve(site, isolated = true) {
    const command = isolated
        ? [path.join(SOURCE, "tools", "serve_web.py"), "--port", "0", "--directory", site]
        : ["-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", site, "0"];
    // The plain server logs every request on standard error.
    const server = spawn("python3", command,
                         { stdio: ["ignore", "pipe", isolated ? "inherit" : "ignore"] });
    return new Promise((resolve, reject) => {
        const lines = readline.createInterface({ input: server.stdout });
        const timer = setTimeout(() => reject(new Error("the web server did not start")), 15000);
        lines.once("line", (line) => {
            clearTimeout(timer);
            const port = isolated ? new URL(line).port : line.match(/port (\d+)/)[1];
            resolve({ url: `http://127.0.0.1:${port}/`, stop: () => server.kill() });
        });
        server.once("exit", (status) => reject(new Error(`the web server ended: ${status}`)));
    });
}

const CHROMIUM_FLAGS = [
    "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

// A headless browser of this machine with a new empty profile.
async function launch(name) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), `gravel-${name}-`));
    let browser;
    if (name === "chromium") {
        browser = await puppeteer.launch({
            executablePath: process.env.GRAVEL_CHROMIUM || "/usr/bin/chromium",
            headless: true,
            userDataDir: profile,
            args: CHROMIUM_FLAGS,
        });
    } else if (name === "firefox") {
        browser = await puppeteer.launch({
            browser: "firefox",
            executablePath: process.env.GRAVEL_FIREFOX || "/usr/bin/firefox-esr",
            headless: true,
            userDataDir: profile,
        });
    } else {
        throw new Error(`unknown browser ${name}`);
    }
    return {
        browser,
        async close() {
            await browser.close().catch(() => {});
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

// One page of the game (or the demo) in a browser.
class Session {
    constructor(page) {
        this.page = page;
        this.errors = [];
        page.on("pageerror", (error) => this.errors.push(`${error.message} ${error.stack || ""}`));
        page.on("console", (message) => { if (process.env.GRAVEL_WEB_VERBOSE) console.log(`console: ${message.text()}`); });
    }

    // prepare(page), when given, runs before the page is loaded: to change what the page
    // finds in its browser.
    static async open(browser, url, prepare = null) {
        const page = await browser.newPage();
        await page.setViewport({ width: 1000, height: 720 });
        const session = new Session(page);
        if (prepare) {
            await prepare(page);
        }
        await page.goto(url);
        return session;
    }

    state() {
        return this.page.evaluate(() => ({
            state: window.gravelState,
            status: document.getElementById("status").textContent,
            exitStatus: window.gravelExitStatus,
            box: document.getElementById("box").open,
        }));
    }

    // The canvas as an 80 x 25 text page.
    async capture() {
        const { width, height, data } = await this.page.evaluate(() => {
            const canvas = document.getElementById("screen");
            const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
            let text = "";
            const step = 0x8000;
            for (let i = 0; i < bytes.length; i += step) {
                text += String.fromCharCode.apply(null, bytes.subarray(i, i + step));
            }
            return { width: canvas.width, height: canvas.height, data: btoa(text) };
        });
        return decode(Buffer.from(data, "base64"), width, height);
    }

    // Polls until predicate(screen) holds; fails with the last screen after timeout seconds.
    async waitFor(predicate, what, timeout = 20) {
        const deadline = Date.now() + timeout * 1000;
        let screen = null;
        for (;;) {
            screen = await this.capture();
            if (predicate(screen)) {
                return screen;
            }
            if (Date.now() > deadline) {
                throw new WebTestFailure(`timed out waiting for ${what}; the screen:\n${screen}`);
            }
            await sleep(POLL_MS);
        }
    }

    waitForText(text, timeout = 20) {
        return this.waitFor((screen) => screen.contains(text), JSON.stringify(text), timeout);
    }

    async waitForState(predicate, what, timeout = 20) {
        const deadline = Date.now() + timeout * 1000;
        for (;;) {
            const state = await this.state();
            if (await predicate(state)) {
                return state;
            }
            if (Date.now() > deadline) {
                throw new WebTestFailure(`timed out waiting for ${what}: ${JSON.stringify(state)}`);
            }
            await sleep(POLL_MS);
        }
    }

    // A key by its puppeteer name ("Enter", "Space", "F1", "a"), pressed and released.
    key(name, options = {}) {
        // WebDriver BiDi (Firefox) knows the space bar only by its character.
        return this.page.keyboard.press(name === "Space" ? " " : name, options);
    }

    async chord(modifier, name) {
        await this.page.keyboard.down(modifier);
        await this.page.keyboard.press(name);
        await this.page.keyboard.up(modifier);
    }

    // Types text one key at a time, as a player does.
    type(text) {
        return this.page.keyboard.type(text, { delay: 20 });
    }

    // The exit status the page reports once the program has ended.
    async waitExit(timeout = 20) {
        const state = await this.waitForState((s) => s.state === "ended", "the end of the program",
                                              timeout);
        return state.exitStatus;
    }
}

// Runs one case and prints its outcome under label: "passed", or why it failed (a check's own
// message, else the stack). body resolves to the session whose page must have shown no
// error, or to { errors } gathered from the pages of a case that opened its own. Resolves to
// whether the case passed; never rejects.
async function reportCase(label, body) {
    try {
        const session = await body();
        expect(session.errors.length === 0, `errors on the page: ${session.errors.join("; ")}`);
        console.log(`${label}: passed`);
        return true;
    } catch (error) {
        console.error(`${label}: ${error instanceof WebTestFailure ? error.message : error.stack}`);
        return false;
    }
}

module.exports = { Session, WebTestFailure, expect, launch, reportCase, serve, sleep };
