#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Serves the browser build on this machine for playing and for the browser tests.

    tools/serve_web.py [--directory build-web/site] [--port 8000] [--bind 127.0.0.1]

Every response carries the two headers that make the page cross-origin isolated
(Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy: require-corp):
without them a browser gives the page no shared memory, and the game's threads cannot run.
--port 0 picks a free port; the address is printed on the first line of standard output.
"""

import argparse
import functools
import http.server
import pathlib
import sys

ISOLATION_HEADERS = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
}


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
    }

    def end_headers(self):
        for name, value in ISOLATION_HEADERS.items():
            self.send_header(name, value)
        # A rebuilt game is picked up on the next load.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--directory", default=str(root / "build-web" / "site"))
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    arguments = parser.parse_args()
    directory = pathlib.Path(arguments.directory)
    if not (directory / "index.html").is_file():
        sys.exit(f"{directory} holds no index.html: build it first with tools/build_web.sh")
    handler = functools.partial(IsolatedHandler, directory=str(directory))
    with http.server.ThreadingHTTPServer((arguments.bind, arguments.port), handler) as server:
        server.verbose = arguments.verbose
        host, port = server.server_address[:2]
        print(f"http://{host}:{port}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
