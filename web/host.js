// SPDX-License-Identifier: GPL-2.0-or-later
// The page's place on its web host: the build's version its files are asked for with, and
// the service worker (web/sw.js) that lets the page run on a host that sends no isolation
// headers and without the network. page.js calls gravelHost.
"use strict";

window.gravelHost = (function () {
    // The build's version rides in this script's address (web/stamp_site.cmake).
    const version = new URL(document.currentScript.src).searchParams.get("v") || "";
    const RELOAD_MARK = "gravel-isolation-reload";

    // The address of a file of this build: the service worker takes a versioned file only
    // from that version's files.
    function versioned(file) {
        return version ? `${file}?v=${encodeURIComponent(version)}` : file;
    }

    const HEADERS_TEXT = "A web server that sends the headers " +
        "\"Cross-Origin-Opener-Policy: same-origin\" and " +
        "\"Cross-Origin-Embedder-Policy: require-corp\" with the page needs no service " +
        "worker (tools/serve_web.py does).";

    function remember(key, value) {
        try {
            if (value === null) {
                window.sessionStorage.removeItem(key);
            } else {
                window.sessionStorage.setItem(key, value);
            }
            return true;
        } catch {
            return false;  // storage refused: no reload either, or it might never end
        }
    }

    function recalled(key) {
        try {
            return window.sessionStorage.getItem(key);
        } catch {
            return null;
        }
    }

    // Resolves when the registration's worker is active; rejects when it fails to install.
    function activated(registration) {
        return new Promise((resolve, reject) => {
            const worker = registration.installing || registration.waiting || registration.active;
            const check = () => {
                if (worker.state === "activated") {
                    resolve();
                } else if (worker.state === "redundant") {
                    reject(new Error("it could not keep the site's files"));
                }
            };
            worker.addEventListener("statechange", check);
            check();
        });
    }

    // The page is not cross-origin isolated: comes under the service worker by reloading
    // once, or says why it cannot through refuse(text).
    function isolate(refuse) {
        window.gravelState = "isolating";
        const give_up = (why) => {
            remember(RELOAD_MARK, null);
            window.gravelState = "not isolated";
            refuse(`This page cannot start the game: ${why}. ${HEADERS_TEXT}`);
        };
        if (!window.isSecureContext || !("serviceWorker" in navigator)) {
            give_up(window.location.protocol === "file:"
                ? "a page opened from a file runs no service worker, which would give it the " +
                  "isolation the game's threads need; serve the folder from a web server"
                : "this browser runs no service worker for this page, which would give it " +
                  "the isolation the game's threads need");
            return;
        }
        if (recalled(RELOAD_MARK) !== null) {
            give_up("the browser did not isolate the page under its service worker");
            return;
        }
        navigator.serviceWorker.register("sw.js")
            .then(activated)
            .then(() => {
                if (remember(RELOAD_MARK, "1")) {
                    // Not location.reload(): Chromium does not carry out that one on a page
                    // loaded by a reload past the service worker (Ctrl+Shift+R).
                    window.location.replace(window.location.href.split("#")[0]);
                } else {
                    give_up("the browser keeps the page from noting the one reload that " +
                            "would bring it under its service worker");
                }
            })
            .catch((error) => give_up(`the browser refused the page's service worker ` +
                                      `(${error.message})`));
    }

    // An isolated page: the reload, if there was one, has done its work. The service worker
    // is set up after the game has loaded, for the next visit, without the network too.
    function settle() {
        remember(RELOAD_MARK, null);
        if (!window.isSecureContext || !("serviceWorker" in navigator)) {
            return;
        }
        // The newest worker drops the caches of builds no page runs any more.
        const tidy = () => navigator.serviceWorker.ready.then((registration) => {
            registration.active?.postMessage("drop old caches");
        });
        navigator.serviceWorker.addEventListener("controllerchange", tidy);
        window.addEventListener("load", () => {
            navigator.serviceWorker.register("sw.js").then(tidy).catch(() => {});
        });
    }

    return { version, versioned, isolate, settle };
})();
