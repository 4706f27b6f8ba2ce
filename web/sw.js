// SPDX-License-Identifier: GPL-2.0-or-later
// The site's service worker, for hosts that cannot send headers and for playing offline.
//
// Isolation: a page gets shared memory, which the game's threads need, only when its
// responses carry "Cross-Origin-Opener-Policy: same-origin" and
// "Cross-Origin-Embedder-Policy: require-corp". This worker adds both to every response of
// the site it hands the page, so a plain static host will do (web/host.js reloads the page
// once to come under it).
//
// Offline: the build's files are kept in a cache named after the build's version, which the
// build writes in below with the list of files (web/stamp_site.cmake). The page asks for
// each file with that version in its address (?v=), and a file of a version is only ever
// taken from that version's cache, or, while it is not there, from the server: a page never
// runs the files of two builds. The page itself comes from the server while it answers, so a
// new build is taken up on the next load; offline it comes from the newest build kept.
"use strict";

const VERSION = "@GRAVEL_WEB_VERSION@";
const FILES = [@GRAVEL_WEB_FILES@];
const CACHE_PREFIX = "gravel-";
// Where the newest installed worker notes its version: not a build's cache itself.
const NEWEST_CACHE = "gravel:newest";
const NEWEST_KEY = "newest-version";
const ISOLATION_HEADERS = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
};

function isolated(response) {
    if (response.status === 0) {
        return response;  // opaque: nothing can be added, nor is it the site's own
    }
    const headers = new Headers(response.headers);
    for (const [name, value] of Object.entries(ISOLATION_HEADERS)) {
        headers.set(name, value);
    }
    return new Response(response.body,
                        { status: response.status, statusText: response.statusText, headers });
}

// The file's address in the cache: without the version, the page itself as its file.
function cacheKey(url) {
    const key = new URL(url);
    key.search = "";
    if (key.pathname.endsWith("/")) {
        key.pathname += "index.html";
    }
    return key.href;
}

// Undefined when the version keeps no such file (nor any cache, which this does not make).
function fromCache(version, url) {
    return caches.match(cacheKey(url), { cacheName: CACHE_PREFIX + version });
}

// The newest build, noted by its worker once installed; this worker's until one is noted.
// An older worker may still be finishing a drop when a newer one takes over.
async function newestVersion() {
    const noted = await caches.match(NEWEST_KEY, { cacheName: NEWEST_CACHE });
    return noted ? noted.text() : VERSION;
}

// The versions the site's open pages and their workers run: each worker's address names its
// version. Their caches stay until those pages are gone.
async function versionsInUse() {
    const used = new Set();
    for (const client of await self.clients.matchAll({ type: "all", includeUncontrolled: true })) {
        const version = new URL(client.url).searchParams.get("v");
        if (version) {
            used.add(version);
        }
    }
    return used;
}

// Drops the caches of the older versions no open page runs; true when one is kept for a page.
async function dropUnusedCaches() {
    const newest = await newestVersion();
    const used = await versionsInUse();
    let kept = false;
    for (const name of await caches.keys()) {
        const version = name.slice(CACHE_PREFIX.length);
        if (!name.startsWith(CACHE_PREFIX) || version === newest) {
            continue;
        }
        if (used.has(version)) {
            kept = true;
        } else {
            await caches.delete(name);
        }
    }
    return kept;
}

// A reloaded page's workers may outlive it by a moment: a cache kept for them is looked at
// again a few times.
async function dropOldCaches() {
    for (let attempt = 0; attempt < 30 && await dropUnusedCaches(); ++attempt) {
        await new Promise((resolve) => setTimeout(resolve, 2000));
    }
}

self.addEventListener("install", (event) => {
    event.waitUntil((async () => {
        const cache = await caches.open(CACHE_PREFIX + VERSION);
        // Asked past the browser's HTTP cache, which may still hold an older build's files.
        await cache.addAll(FILES.map((file) => new Request(file, { cache: "no-cache" })));
        await (await caches.open(NEWEST_CACHE)).put(NEWEST_KEY, new Response(VERSION));
        await self.skipWaiting();
    })());
});

// The drop is not done on the activation: Firefox never answers the list of clients asked
// for there, nor any asked after while that question is open. The page asks the newest
// worker instead, once it has loaded and whenever a new worker takes it over, which is at
// that worker's activation (web/host.js).
self.addEventListener("message", (event) => {
    if (event.data === "drop old caches") {
        event.waitUntil(dropOldCaches());
    }
});

async function respond(request) {
    const url = new URL(request.url);
    const version = url.searchParams.get("v");
    if (version) {
        const kept = await fromCache(version, url);
        return isolated(kept || await fetch(request));
    }
    try {
        return isolated(await fetch(request));
    } catch (error) {
        // Offline: the page, or another file of the site without a version, of this build.
        const kept = await fromCache(VERSION, url);
        if (kept) {
            return isolated(kept);
        }
        throw error;
    }
}

self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) {
        return;
    }
    event.respondWith(respond(request));
});
