# SPDX-License-Identifier: GPL-2.0-or-later
"""The program as a user and a packager meet it: its options and exit statuses, what
`cmake --install` puts in place, the desktop entry, the man page, the icons and the
Debian package.

    python3 packaging_test.py --build B --program P --version V --bindir D <case>

Every case works in its own temporary folder and leaves the build folder as it was.
"""

import argparse
import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

NAME = "grease-on-the-gravel"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
# The text colours the icon is drawn in: black, light grey and bright white.
ICON_COLOURS = {(0, 0, 0), (0xAA, 0xAA, 0xAA), (0xFF, 0xFF, 0xFF)}


def installed_files(bindir):
    """Relative to the installation prefix."""
    return {
        f"{bindir}/{NAME}",
        f"share/applications/{NAME}.desktop",
        f"share/man/man6/{NAME}.6.gz",
        f"share/doc/{NAME}/copyright",
        f"share/doc/{NAME}/changelog.gz",
        *(f"share/icons/hicolor/{s}x{s}/apps/{NAME}.png" for s in ICON_SIZES),
    }


MAN_SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "EXIT STATUS", "FILES")
MAN_KEYS = ("Alt+Enter", "Pause", "Ctrl+Break", "close button")
# Libraries the program links whose packages the Depends line must name.
DEPENDED_PACKAGES = ("libc6", "libstdc++6", "libglut3", "libglew", "libx11-6", "libopengl",
                     "libtinfo6")


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(*command, env=None, cwd=None, timeout=60):
    return subprocess.run(list(map(str, command)), capture_output=True, text=True, env=env,
                          cwd=cwd, timeout=timeout)


def without_display():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    return env


def files_under(root):
    return {str(p.relative_to(root)) for p in Path(root).rglob("*") if not p.is_dir()}


def install(build, destination):
    """cmake --install into destination with the prefix /usr; returns destination/usr."""
    env = dict(os.environ, DESTDIR=str(destination))
    done = run("cmake", "--install", build, "--prefix", "/usr", env=env, timeout=120)
    expect(done.returncode == 0, f"cmake --install failed:\n{done.stdout}{done.stderr}")
    return Path(destination) / "usr"


def check_version_output(program, version):
    done = run(program, "--version", env=without_display())
    expect(done.returncode == 0, f"{program} --version: status {done.returncode}")
    expect(done.stdout == f"Grease on the Gravel {version}\n",
           f"{program} --version printed {done.stdout!r}")


# (arguments, environment changes, exit status, stdout pattern, stderr pattern); patterns
# are matched against the whole text. None in the environment removes the variable.
USAGE = r"Usage: grease-on-the-gravel .*--help.*--version.*"
# A refused option is one line, then the usual pointer to --help rather than the usage.
TRY = r"Try 'grease-on-the-gravel --help' for more information\.\n"
OPTION_CASES = [
    (["--help"], {}, 0, USAGE, r""),
    (["-h"], {}, 0, USAGE, r""),
    (["--version"], {}, 0, r"Grease on the Gravel {version}\n", r""),
    (["-V"], {}, 0, r"Grease on the Gravel {version}\n", r""),
    (["-display", ":4093", "-V"], {}, 0, r"Grease on the Gravel {version}\n", r""),
    (["notes", "--version"], {}, 0, r"Grease on the Gravel {version}\n", r""),
    (["--help", "--bogus"], {}, 0, USAGE, r""),
    (["--bogus"], {}, 2, r"", r"grease-on-the-gravel: unknown option '--bogus'\n" + TRY),
    (["-x", "--help"], {}, 2, r"", r"grease-on-the-gravel: unknown option '-x'\n" + TRY),
    (["notes", "-"], {}, 2, r"", r"grease-on-the-gravel: unknown option '-'\n" + TRY),
    (["-iconic", "-display"], {}, 2, r"",
     r"grease-on-the-gravel: option '-display' needs an argument\n" + TRY),
    (["--terminal", "-geometry", "+1+1"], {}, 2, r"",
     r"grease-on-the-gravel: option '-geometry' [^\n]*--terminal\n" + TRY),
    # Its output a pipe here: no terminal to play in, said in the program's name.
    (["--terminal"], {"TERM": "xterm"}, 1, r"",
     r"grease-on-the-gravel: --terminal needs a terminal: [^\n]*\n"),
    ([], {"DISPLAY": None}, 1, r"", r"grease-on-the-gravel: [^\n]*DISPLAY[^\n]*\n"),
    ([], {"DISPLAY": ""}, 1, r"", r"grease-on-the-gravel: [^\n]*DISPLAY[^\n]*\n"),
    (["notes"], {"DISPLAY": None}, 1, r"", r"grease-on-the-gravel: [^\n]*DISPLAY[^\n]*\n"),
    # A display number no server listens on.
    ([], {"DISPLAY": ":4093"}, 1, r"",
     r"grease-on-the-gravel: [^\n]*\":4093\"[^\n]*DISPLAY[^\n]*\n"),
    # The display that -display names, whatever DISPLAY says.
    (["-display", ":4094"], {"DISPLAY": ":4093"}, 1, r"",
     r"grease-on-the-gravel: [^\n]*\":4094\" named by -display[^\n]*\n"),
]


def case_options(args):
    for arguments, changes, status, out, err in OPTION_CASES:
        env = without_display()
        for key, value in changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        # A start-up that hangs instead of refusing shows as a time-out here.
        done = run(args.program, *arguments, env=env, timeout=20)
        shown = f"{arguments} with {changes}"
        expect(done.returncode == status,
               f"{shown}: status {done.returncode}, wanted {status}\n{done.stderr}")
        for name, text, pattern in (("stdout", done.stdout, out), ("stderr", done.stderr, err)):
            pattern = pattern.replace("{version}", re.escape(args.version))
            expect(re.fullmatch(pattern, text, re.DOTALL) is not None,
                   f"{shown}: {name} {text!r} does not match {pattern!r}")


def case_install_layout(args):
    with tempfile.TemporaryDirectory() as destination:
        prefix = install(args.build, destination)
        files = installed_files(args.bindir)
        expect(files_under(destination) == {f"usr/{f}" for f in files},
               f"installed files: {sorted(files_under(destination))}")
        program = prefix / args.bindir / NAME
        expect(os.access(program, os.X_OK), f"{program} is not executable")
        for data in files - {f"{args.bindir}/{NAME}"}:
            mode = (prefix / data).stat().st_mode & 0o777
            expect(mode == 0o644, f"{data} has mode {mode:o}")
        check_version_output(program, args.version)


def case_desktop_entry(args):
    with tempfile.TemporaryDirectory() as destination:
        prefix = install(args.build, destination)
        entry = prefix / "share" / "applications" / f"{NAME}.desktop"
        done = run("desktop-file-validate", entry)
        expect(done.returncode == 0 and done.stdout + done.stderr == "",
               f"desktop-file-validate:\n{done.stdout}{done.stderr}")
        lines = entry.read_text().splitlines()
        expect(lines[0] == "[Desktop Entry]", f"first line {lines[0]!r}")
        keys = dict(line.split("=", 1) for line in lines[1:] if "=" in line)
        for key, value in (("Type", "Application"), ("Name", "Grease on the Gravel"),
                           ("Exec", NAME), ("Icon", NAME), ("Terminal", "false"),
                           ("Categories", "Game;AdventureGame;"), ("StartupWMClass", NAME)):
            expect(keys.get(key) == value, f"{key}={keys.get(key)!r}, wanted {value!r}")
        comment = keys.get("Comment", "")
        expect(comment != "" and "\n" not in comment, f"Comment={comment!r}")
        # What Exec and Icon name is installed beside the entry.
        expect((prefix / args.bindir / keys["Exec"]).is_file(), "Exec names no installed program")
        expect((prefix / "share/icons/hicolor/48x48/apps" / f"{keys['Icon']}.png").is_file(),
               "Icon names no installed icon")


def case_man_page(args):
    with tempfile.TemporaryDirectory() as destination:
        prefix = install(args.build, destination)
        page = prefix / "share" / "man" / "man6" / f"{NAME}.6.gz"
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat")
        done = run("man", "--warnings", "-l", page, env=env)
        expect(done.returncode == 0, f"man -l: status {done.returncode}\n{done.stderr}")
        expect(done.stderr == "", f"man -l warned:\n{done.stderr}")
        text = done.stdout
        header = text.splitlines()[0]
        expect(re.match(r"GREASE-ON-THE-GRAVEL\(6\)", header) is not None, f"header {header!r}")
        for section in MAN_SECTIONS:
            expect(re.search(rf"^{section}$", text, re.MULTILINE) is not None,
                   f"no section {section}")
        for key in MAN_KEYS + ("--help", "--version", "-display", "-geometry", "-iconic", "DISPLAY",
                               f"{args.bindir}/{NAME}"):
            expect(key in text, f"the page does not mention {key}")
        footer = text.rstrip().splitlines()[-1]
        expect(f"{NAME} {args.version}" in footer, f"footer {footer!r}")


def read_png(path):
    """(width, height, set of RGB colours) of an 8-bit truecolour PNG without filtering."""
    data = Path(path).read_bytes()
    expect(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG")
    position, chunks = 8, {}
    while position < len(data):
        (length,) = struct.unpack(">I", data[position:position + 4])
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        (crc,) = struct.unpack(">I", data[position + 8 + length:position + 12 + length])
        expect(zlib.crc32(kind + body) == crc, f"{path}: bad CRC in {kind}")
        chunks[kind] = chunks.get(kind, b"") + body
        position += 12 + length
    expect(b"IEND" in chunks, f"{path}: no IEND")
    width, height, depth, colour_type = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    expect((depth, colour_type) == (8, 2), f"{path}: depth {depth}, colour type {colour_type}")
    pixels = zlib.decompress(chunks[b"IDAT"])
    stride = 1 + 3 * width
    expect(len(pixels) == stride * height, f"{path}: {len(pixels)} bytes of pixels")
    colours = set()
    for y in range(height):
        row = pixels[y * stride:(y + 1) * stride]
        expect(row[0] == 0, f"{path}: row {y} is filtered")
        colours.update(zip(row[1::3], row[2::3], row[3::3]))
    return width, height, colours


def case_icons(args):
    with tempfile.TemporaryDirectory() as destination:
        prefix = install(args.build, destination)
        for size in ICON_SIZES:
            path = prefix / f"share/icons/hicolor/{size}x{size}/apps/{NAME}.png"
            width, height, colours = read_png(path)
            expect((width, height) == (size, size), f"{path}: {width} x {height}")
            expect(colours == ICON_COLOURS, f"{path}: colours {sorted(colours)}")


def case_package(args):
    with tempfile.TemporaryDirectory() as work:
        done = run("cpack", "-G", "DEB", "-B", work, "--config",
                   Path(args.build) / "CPackConfig.cmake", cwd=args.build, timeout=300)
        expect(done.returncode == 0, f"cpack failed:\n{done.stdout}{done.stderr}")
        packages = list(Path(work).glob("*.deb"))
        expect(len(packages) == 1, f"packages made: {packages}")
        package = packages[0]

        def field(name):
            return run("dpkg-deb", "-f", package, name).stdout.strip()

        expect(field("Package") == NAME, f"Package: {field('Package')}")
        expect(field("Version") == args.version, f"Version: {field('Version')}")
        expect(field("Section") == "games", f"Section: {field('Section')}")
        description = field("Description")
        expect(len(description.splitlines()) > 1, f"Description: {description!r}")
        depends = field("Depends")
        print(f"Depends: {depends}")
        names = [alternative.split()[0] for entry in depends.split(", ")
                 for alternative in entry.split(" | ")]
        for wanted in DEPENDED_PACKAGES:
            expect(any(n.startswith(wanted) for n in names),
                   f"Depends names no {wanted}: {depends}")
        # dpkg-shlibdeps writes the lowest version that the symbols the program uses need.
        expect(re.search(r"(^|, )libc6 \(>= [0-9.]+\)", depends) is not None,
               f"Depends without a computed libc6 version: {depends}")

        listed = run("dpkg-deb", "-c", package).stdout.splitlines()
        contents = {line.split()[-1].removeprefix("./") for line in listed
                    if not line.startswith("d")}
        expect(contents == {f"usr/{f}" for f in installed_files(args.bindir)},
               f"package contents: {sorted(contents)}")

        root = Path(work) / "root"
        done = run("dpkg-deb", "-x", package, root)
        expect(done.returncode == 0, f"dpkg-deb -x failed:\n{done.stderr}")
        check_version_output(root / "usr" / args.bindir / NAME, args.version)
        check_licence_and_history(root / "usr" / "share" / "doc" / NAME, args.version)

        # Debian's package checker: no error and no warning. Its informational notes (the
        # build's own hardening flags, for one) are the packager's to weigh.
        env = dict(os.environ, LC_ALL="C.UTF-8")
        done = run("lintian", "--allow-root", "--fail-on", "error,warning", package, env=env,
                   timeout=300)
        print(f"lintian:\n{done.stdout}{done.stderr}")
        expect(done.returncode == 0, f"lintian failed:\n{done.stdout}{done.stderr}")
        expect(re.search(r"^[EW]: ", done.stdout, re.MULTILINE) is None,
               f"lintian reports:\n{done.stdout}")


def check_licence_and_history(doc, version):
    """The machine-readable copyright file names the project's licence and the glyph
    tables' own terms; the native changelog's newest entry is this version."""
    copyright_text = (doc / "copyright").read_text()
    expect(copyright_text.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
        "copyright is not in the machine-readable format")
    for wanted in ("Files: *\nCopyright: ", "License: GPL-2+\n", "License: GPL-2\n",
                   "License: public-domain\n", "covered by the GPL\n  version 2.0",
                   "vgasrc/vgafonts.c"):
        expect(wanted in copyright_text, f"copyright has no {wanted!r}")
    with gzip.open(doc / "changelog.gz", "rt") as changelog:
        first = changelog.readline()
    expect(first.startswith(f"{NAME} ({version}) "), f"changelog begins {first!r}")


CASES = {name[len("case_"):]: function for name, function in globals().items()
         if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the CMake build folder")
    parser.add_argument("--program", required=True, help="the built program")
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--bindir", required=True, help="the program's folder under the prefix")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    try:
        CASES[args.case](args)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    print(f"passed: {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
