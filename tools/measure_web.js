#!/usr/bin/env node
// SPDX-License-Identifier: GPL-2.0-or-later
// What the browser build costs and how fast it is, measured in headless Chromium and Firefox.
//
//     node tools/measure_web.js [--site build-web/site] [--browsers chromium,firefox]
//                               [--seconds 10] [--rounds 1] [--loads 5] [--keys 8]
//                               [--threads 0] [--settle 10]
//
// Needs the browser tests' driver (cd tests/web && npm ci). Prints:
// - the plain and gzip-compressed sizes of the site's files, and the sum the page's size is
//   held to: the WebAssembly module, the emitted script and its worker script (the service
//   worker is counted apart);
// - load to first frame: from the start of the page's navigation to the first rows put on the
//   canvas, the median of --loads fresh loads, and how much of it is start-up's wait for the
//   wall clock's next whole second (the time from the runtime's start to that second);
// - the processor time of all the browser's processes (the scheduler's exact run time of
//   every thread, /proc/<pid>/task/<tid>/schedstat) as a percentage of one core, side by side
//   in one browser: a blank page; the floor, a bare page that changes the same 88 x 16 pixels
//   as the game's clock 30 times a second; the introduction waiting for its key; and the
//   prompt with the clock running. Each is measured --rounds times in turn, and the medians
//   are printed, with the differences the page is judged by (prompt less floor, waiting
//   screen less blank page); with --threads N, also the N threads (by name) that used the
//   most in each;
// - key to screen: from the page's keydown event of a letter typed at the prompt until the
//   page puts its echo on the canvas.
"use strict";

const fs = require("fs");
const path = require("path");
const zlib = require("zlib");

const ROOT = path.resolve(__dirname, "..");
const { Session, launch, serve, sleep } = require(path.join(ROOT, "tests", "web", "browser.js"));

function options() {
    const result = { site: path.join(ROOT, "build-web", "site"), browsers: "chromium,firefox",
                     seconds: 10, rounds: 1, loads: 5, keys: 8, threads: 0, settle: 10 };
    const argv = process.argv.slice(2);
    for (let i = 0; i < argv.length; i += 2) {
        const name = argv[i].replace(/^--/, "");
        if (!(name in result)) {
            console.error(`unknown option ${argv[i]}`);
            process.exit(2);
        }
        result[name] = typeof result[name] === "number" ? Number(argv[i + 1]) : argv[i + 1];
    }
    return result;
}

// The program's own files: what the page's size is held to.
const PROGRAM_FILES = /^grease-on-the-gravel\.(wasm|js|worker\.js)$/;

function sizes(site) {
    let program = 0;
    for (const name of fs.readdirSync(site).sort()) {
        const bytes = fs.readFileSync(path.join(site, name));
        const compressed = zlib.gzipSync(bytes, { level: 9 }).length;
        console.log(`size ${name}: ${bytes.length} bytes, ${compressed} gzip`);
        if (PROGRAM_FILES.test(name)) {
            program += compressed;
        }
    }
    console.log(`size of the module, script and worker together: ${program} gzip`);
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The browser's process and all its descendants.
function processTree(root) {
    const children = new Map();
    for (const entry of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) {
            continue;
        }
        try {
            const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
            const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
            if (!children.has(parent)) {
                children.set(parent, []);
            }
            children.get(parent).push(Number(entry));
        } catch {
            // Gone in between.
        }
    }
    const tree = [root];
    for (let i = 0; i < tree.length; ++i) {
        tree.push(...(children.get(tree[i]) || []));
    }
    return tree;
}

// Nanoseconds on the processor of every thread of the processes, by thread.
function runTimes(pids) {
    const times = new Map();
    for (const pid of pids) {
        let tasks = [];
        try {
            tasks = fs.readdirSync(`/proc/${pid}/task`);
        } catch {
            continue;
        }
        for (const task of tasks) {
            try {
                const text = fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8");
                let name = "";
                try {
                    name = fs.readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim();
                } catch {
                    // Gone in between: counted without its name.
                }
                times.set(`${pid}/${task}`, { time: Number(text.split(" ")[0]), name });
            } catch {
                // Gone in between.
            }
        }
    }
    return times;
}

// The percentage of one core all the processes' threads used over the seconds, and the
// share of each thread by its name (threads of one name summed: "DedicatedWorker thread").
async function cpuPercent(browserPid, seconds) {
    const before = runTimes(processTree(browserPid));
    const start = process.hrtime.bigint();
    await sleep(seconds * 1000);
    const after = runTimes(processTree(browserPid));
    const elapsed = Number(process.hrtime.bigint() - start);
    let used = 0;
    const byName = new Map();
    for (const [thread, { time, name }] of after) {
        const earlier = before.get(thread);
        const spent = time - (earlier ? earlier.time : 0);
        used += spent;
        byName.set(name, (byName.get(name) || 0) + (100 * spent) / elapsed);
    }
    return { percent: (100 * used) / elapsed, byName };
}

async function measureLoads(site, browserName, count) {
    const server = await serve(site);
    const firsts = [];
    const waits = [];
    try {
        for (let n = 0; n < count; ++n) {
            const browser = await launch(browserName);
            try {
                const page = await browser.browser.newPage();
                await page.goto(server.url);
                await page.waitForFunction(() => window.gravelTimings.firstFrame !== null,
                                           { timeout: 30000, polling: 20 });
                const timings = await page.evaluate(() => window.gravelTimings);
                firsts.push(timings.firstFrame);
                // The clock waits from the runtime's start for the next whole second.
                waits.push(1000 - (timings.runtimeReadyWallMs % 1000));
            } finally {
                await browser.close();
            }
        }
    } finally {
        server.stop();
    }
    console.log(`load to first frame, ${browserName}: median ${median(firsts).toFixed(0)} ms ` +
                `(${firsts.map((t) => t.toFixed(0)).join(", ")}); whole-second wait: median ` +
                `${median(waits).toFixed(0)} ms (${waits.map((t) => t.toFixed(0)).join(", ")})`);
}

// The letter typed at the prompt until its echo is put on the canvas, timed in the page: from
// the keydown event to the call that puts the echo's cell (the browser shows it with its next
// frame, at most one display refresh later).
async function keyToScreen(game, keys, browserName) {
    const screen = await game.capture();
    const row = screen.rows.findIndex((text) => text.startsWith(">"));
    await game.page.evaluate(() => {
        const put = Module.gravelPutRows;
        window.measuredPuts = [];
        Module.gravelPutRows = (pointer, span, count, left, first) => {
            window.measuredPuts.push({ at: performance.now(), first, count, left, span });
            put(pointer, span, count, left, first);
        };
    });
    const delays = [];
    for (let n = 0; n < keys; ++n) {
        const column = 2 + n;  // 0-based: after "> " and the letters before
        await game.page.evaluate(() => {
            window.measuredPuts = [];
            window.addEventListener("keydown", () => { window.typedAt = performance.now(); },
                                    { once: true, capture: true });
        });
        await game.key("l");
        const delay = await game.page.waitForFunction((row, column) => {
            const y = row * 16;
            const x = column * 8;
            const put = window.measuredPuts.find((p) => p.at >= window.typedAt &&
                p.first <= y && y < p.first + p.count && p.left <= x && x < p.left + p.span);
            return put ? put.at - window.typedAt : false;
        }, { polling: 10, timeout: 5000 }, row, column);
        delays.push(await delay.jsonValue());
        await sleep(250);
    }
    console.log(`key to screen, ${browserName}, at the prompt (keydown to the echo put on the canvas): median ` +
                `${median(delays).toFixed(1)} ms (${delays.map((t) => t.toFixed(1)).join(", ")})`);
}

// The floor: a bare page of ours that changes the same 88 x 16 pixels as the game's clock, 30
// times a second, on a canvas of the game's size shown as the game's page shows it. The game
// can cost no less than this for its running clock.
const FLOOR_PAGE = `<!DOCTYPE html>
<html><body style="margin:0;background:#000;display:flex;justify-content:center">
<canvas width="640" height="400" style="display:block;image-rendering:pixelated"></canvas>
<script>
const context = document.querySelector("canvas").getContext("2d", { alpha: false });
const band = new ImageData(88, 16);
let tick = 0;
setInterval(() => {
    tick = (tick + 1) & 255;
    for (let i = 0; i < band.data.length; i += 4) {
        band.data[i] = band.data[i + 1] = band.data[i + 2] = (tick + i) & 255;
        band.data[i + 3] = 255;
    }
    context.putImageData(band, 248, 16);
}, 1000 / 30);
</script></body></html>`;

async function measureCpu(browserName, url, settings) {
    const browser = await launch(browserName);
    const figures = { blank: [], floor: [], waiting: [], prompt: [] };
    try {
        const pid = browser.browser.process().pid;
        // A browser just started is still busy with its profile and its own first tasks.
        await sleep(settings.settle * 1000);
        const cpu = async (what) => {
            const { percent, byName } = await cpuPercent(pid, settings.seconds);
            figures[what].push(percent);
            if (settings.threads > 0) {
                const top = [...byName].sort((a, b) => b[1] - a[1]).slice(0, settings.threads);
                console.log(`threads, ${browserName}, ${what}: ` +
                            top.map(([name, share]) => `${name} ${share.toFixed(2)}%`).join(", "));
            }
        };
        for (let round = 0; round < settings.rounds; ++round) {
            const blank = await browser.browser.newPage();
            await blank.goto("about:blank");
            await sleep(2000);
            await cpu("blank");
            await blank.close();

            const floor = await browser.browser.newPage();
            await floor.setViewport({ width: 1000, height: 720 });
            await floor.setContent(FLOOR_PAGE);
            await sleep(1000);
            await cpu("floor");
            await floor.close();

            const game = await Session.open(browser.browser, url);
            await game.waitForText("Press any key to Continue...", 30);
            // The browser compiles the module's busiest functions again, optimised, for a
            // few seconds after the start: that is the load's cost, not the waiting's.
            await sleep(5000);
            await cpu("waiting");
            await game.key("Space");
            await sleep(800);
            await game.key("Enter");
            await game.waitFor((s) => s.row(15) === "If you are stuck just type HELP.",
                               "the prompt");
            await sleep(1000);
            await cpu("prompt");
            if (round + 1 === settings.rounds) {
                await keyToScreen(game, settings.keys, browserName);
            }
            await game.page.close();
        }
    } finally {
        await browser.close();
    }
    const shown = (what) => `${median(figures[what]).toFixed(2)}% of a core` +
        (figures[what].length > 1 ? ` (${figures[what].map((f) => f.toFixed(2)).join(", ")})` : "");
    console.log(`cpu, ${browserName}, blank page: ${shown("blank")}`);
    console.log(`cpu, ${browserName}, floor (88 x 16 pixels changed 30 times a second): ` +
                shown("floor"));
    console.log(`cpu, ${browserName}, waiting screen (introduction): ${shown("waiting")}`);
    console.log(`cpu, ${browserName}, prompt (clock running): ${shown("prompt")}`);
    console.log(`cpu, ${browserName}, prompt less floor: ` +
                `${(median(figures.prompt) - median(figures.floor)).toFixed(2)}% of a core; ` +
                `waiting screen less blank page: ` +
                `${(median(figures.waiting) - median(figures.blank)).toFixed(2)}% of a core`);
}

async function main() {
    const settings = options();
    sizes(settings.site);
    const server = await serve(settings.site);
    try {
        for (const browserName of settings.browsers.split(",")) {
            if (settings.loads > 0) {
                await measureLoads(settings.site, browserName, settings.loads);
            }
            await measureCpu(browserName, server.url, settings);
        }
    } finally {
        server.stop();
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
