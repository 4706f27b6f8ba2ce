// SPDX-License-Identifier: GPL-2.0-or-later
// The page on its web host, played in a headless browser: on a static host that sends no
// isolation headers (Python's plain server), without the network, after a new build, on a
// host that sends the headers, and where no service worker can run.
//
//     node host_test.js --browser chromium|firefox --site DIR <case>
//
// Each case copies the built site into a folder of its own, so that a case can put a new
// build in place or take the server away, and starts its own server and browser.
"use strict";

const { execFileSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const { Session, WebTestFailure, expect, launch, reportCase, serve, sleep } = require("./browser");

const SOURCE = path.resolve(__dirname, "..", "..");
const CONTINUE = "Press any key to Continue...";
const STUCK = "If you are stuck just type HELP.";
const SETTLE_MS = 400;
const HEADERS = ["Cross-Origin-Opener-Policy: same-origin",
                 "Cross-Origin-Embedder-Policy: require-corp"];

// The page's state, read across the page's own reloads: null while it is between documents.
async function pageState(session) {
    try {
        return await session.page.evaluate(() => ({
            state: window.gravelState,
            status: document.getElementById("status")?.textContent,
            version: window.gravelHost?.version,
            isolated: window.crossOriginIsolated,
            controlled: Boolean(navigator.serviceWorker?.controller),
        }));
    } catch {
        return null;
    }
}

async function waitState(session, predicate, what, timeout = 40) {
    const deadline = Date.now() + timeout * 1000;
    let state = null;
    for (;;) {
        state = await pageState(session);
        if (state && predicate(state)) {
            return state;
        }
        if (Date.now() > deadline) {
            throw new WebTestFailure(`timed out waiting for ${what}: ${JSON.stringify(state)}`);
        }
        await sleep(100);
    }
}

// Opens the site and counts the page's loads (the first and each reload).
async function open(browser, url) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 720 });
    const session = new Session(page);
    session.loads = 0;
    page.on("load", () => { session.loads += 1; });
    await page.goto(url);
    return session;
}

// From the introduction to the first location, and one step east: the game plays.
async function plays(session) {
    await waitState(session, (s) => s.state === "running", "the game running");
    await session.waitForText(CONTINUE, 30);
    await sleep(SETTLE_MS);
    await session.key("Space");
    await session.waitFor((s) => s.rows.every((r) => !r.trim()), "the nearly blank screen");
    await sleep(SETTLE_MS);
    await session.key("Enter");
    await session.waitFor((s) => s.row(17).startsWith("You are standing at the entranceway") &&
                          s.row(15) === STUCK, "the entrance");
    await session.type("E");
    await session.waitForText("> E");
    await session.key("Enter");
    await session.waitFor((s) => s.row(17).startsWith("The large empty stands"),
                          "the stands after E");
}

// Every file of the site the page asked for with a version asked for this one.
async function filesOfVersion(session, version) {
    const names = await session.page.evaluate(() => [
        ...performance.getEntriesByType("resource").map((entry) => entry.name),
        ...[...document.querySelectorAll("script[src], link[href]")]
            .map((element) => element.src || element.href),
    ]);
    const versioned = names.filter((name) => new URL(name).searchParams.has("v"));
    expect(versioned.some((name) => name.includes("grease-on-the-gravel.js")),
           `the program's script among the files: ${names.join(" ")}`);
    const others = versioned.filter((name) => new URL(name).searchParams.get("v") !== version);
    expect(others.length === 0, `files of another build than ${version}: ${others.join(" ")}`);
}

// Reloads as a player does. Not the driver's reload, which passes by the service worker as a
// forced reload (Ctrl+Shift+R) does.
async function reload(session) {
    await Promise.all([session.page.waitForNavigation({ timeout: 30000 }),
                       session.page.evaluate(() => window.location.reload())]);
}

// The caches of builds the site keeps.
async function cacheNames(session) {
    return session.page.evaluate(async () => (await caches.keys())
        .filter((name) => name.startsWith("gravel-")).sort());
}

// Writes the site's files anew as a build of the given version does (web/stamp_site.cmake).
function restamp(site, version) {
    execFileSync("cmake", ["-D", `SITE=${site}`, "-D", `PAGE_SOURCE=${path.join(SOURCE, "web")}`,
                           "-D", "PROGRAM=grease-on-the-gravel", "-D", "VERSION_PREFIX=0",
                           "-D", `VERSION=${version}`,
                           "-P", path.join(SOURCE, "web", "stamp_site.cmake")],
                 { stdio: "ignore" });
}

// Under the service worker after its one reload, with the build's files kept for offline.
async function underServiceWorker(session) {
    const state = await waitState(session, (s) => s.state === "running",
                                  "the page running under its service worker");
    expect(state.isolated && state.controlled,
           `isolated by the service worker: ${JSON.stringify(state)}`);
    expect(session.loads === 2, `the page loaded ${session.loads} times, not once and its reload`);
    const names = await cacheNames(session);
    expect(names.length === 1 && names[0] === `gravel-${state.version}`,
           `the caches: ${JSON.stringify(names)}`);
    return state;
}

const CASES = {
    // A host that sends no headers: the page reloads once under its service worker and plays.
    async plain_host({ session }) {
        const state = await underServiceWorker(session);
        await filesOfVersion(session, state.version);
        await plays(session);
        // A forced reload (the driver's, as Ctrl+Shift+R) passes by the service worker: the
        // page comes under it again by itself.
        await session.page.reload();
        await waitState(session, (s) => s.state === "running" && s.controlled,
                        "the page under its service worker again after a forced reload");
    },

    // Played once online, the page plays again with the server gone.
    async offline({ session, server }) {
        const state = await underServiceWorker(session);
        server.stop();
        await sleep(500);
        await reload(session);
        const again = await waitState(session, (s) => s.state === "running",
                                      "the page running offline");
        expect(again.version === state.version, `offline version ${again.version}`);
        await filesOfVersion(session, state.version);
        await plays(session);
    },

    // A new build on the host is what the next load runs, whole; the old build's files go.
    async new_build({ session, site, server }) {
        const first = await underServiceWorker(session);
        const version = `${first.version}-rebuilt`;
        restamp(site, version);
        // The new build's page script tells itself from the old one's.
        fs.appendFileSync(path.join(site, "page.js"),
                          `\nwindow.gravelTestBuild = ${JSON.stringify(version)};\n`);
        const built = () => session.page.evaluate(() => window.gravelTestBuild);
        await reload(session);
        const state = await waitState(session, (s) => s.state === "running",
                                      "the new build running");
        expect(state.version === version, `version ${state.version} after the new build`);
        expect(await built() === version, `the page script of build ${await built()}`);
        await filesOfVersion(session, version);
        // Firefox lists the old page's workers among the site's clients for a while after:
        // there the old build's files may go only at the next load.
        const onlyNew = async (seconds) => {
            const deadline = Date.now() + seconds * 1000;
            let names = await cacheNames(session);
            while (!(names.length === 1 && names[0] === `gravel-${version}`) &&
                   Date.now() < deadline) {
                await sleep(200);
                names = await cacheNames(session);
            }
            return names;
        };
        let names = await onlyNew(20);
        if (names.length !== 1) {
            await reload(session);
            names = await onlyNew(20);
        }
        expect(names.length === 1 && names[0] === `gravel-${version}`,
               `the caches after the new build: ${JSON.stringify(names)}`);
        await plays(session);
        // And offline, the new build is the one kept.
        server.stop();
        await sleep(500);
        await reload(session);
        const offline = await waitState(session, (s) => s.state === "running",
                                        "the new build running offline");
        expect(offline.version === version, `offline version ${offline.version}`);
        expect(await built() === version, `the page script of build ${await built()} offline`);
        await filesOfVersion(session, version);
    },

    // A host that sends the headers: the page runs at once, with no reload, and sets up its
    // service worker for the next visit.
    async headers_host({ session }) {
        const state = await waitState(session, (s) => s.state === "running", "the game running");
        expect(state.isolated && !state.controlled,
               `isolated by the host's own headers: ${JSON.stringify(state)}`);
        await plays(session);
        expect(session.loads === 1, `the page loaded ${session.loads} times`);
        const version = state.version;
        const deadline = Date.now() + 30000;
        while (JSON.stringify(await cacheNames(session)) !== JSON.stringify([`gravel-${version}`])) {
            expect(Date.now() < deadline, "the build's files kept for the next visit");
            await sleep(200);
        }
    },

    // A page opened from a file runs no service worker: it says so and names the headers.
    async from_file({ session }) {
        const state = await waitState(session, (s) => s.state === "not isolated",
                                      "the page's refusal", 20);
        expect(HEADERS.every((header) => state.status.includes(header)),
               `the page says ${JSON.stringify(state.status)}`);
        expect(state.status.includes("service worker"), `the page says ${JSON.stringify(state.status)}`);
        await sleep(1000);
        expect(session.loads === 1, `the page loaded ${session.loads} times`);
    },
};

// How each case's site is served: by Python's plain server, by tools/serve_web.py with the
// headers, or as files.
const HOSTS = { headers_host: "headers", from_file: "file" };

function parse(argv) {
    const options = { browser: "chromium", site: null, case: null };
    for (let i = 0; i < argv.length; ++i) {
        if (argv[i] === "--browser") {
            options.browser = argv[++i];
        } else if (argv[i] === "--site") {
            options.site = argv[++i];
        } else {
            options.case = argv[i];
        }
    }
    if (!CASES[options.case] || !options.site) {
        console.error(`usage: host_test.js --browser B --site DIR <case>\n` +
                      `cases: ${Object.keys(CASES).join(" ")}`);
        process.exit(2);
    }
    return options;
}

async function main() {
    const options = parse(process.argv.slice(2));
    const host = HOSTS[options.case] || "plain";
    const site = fs.mkdtempSync(path.join(os.tmpdir(), "gravel-site-"));
    fs.cpSync(options.site, site, { recursive: true });
    let server = null;
    let browser = null;
    const passed = await reportCase(`${options.case} (${options.browser})`, async () => {
        let url = `file://${site}/index.html`;
        if (host !== "file") {
            server = await serve(site, host === "headers");
            url = server.url;
        }
        browser = await launch(options.browser);
        const session = await open(browser.browser, url);
        await CASES[options.case]({ session, site, server });
        return session;
    });
    if (browser) {
        await browser.close();
    }
    if (server) {
        server.stop();
    }
    fs.rmSync(site, { recursive: true, force: true });
    process.exit(passed ? 0 : 1);
}

main();
