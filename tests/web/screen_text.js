// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the page's canvas back as the 80 x 25 text page it shows: each 8 x 16 cell is matched
// against the 8 x 16 font the runtime draws with (read from its source), in the 16 text
// colours. A cell of one colour is a space; a cell of two colours is the glyph whose ink
// covers exactly the pixels of one of them; anything else reads "?" (a cell that no glyph
// of the text palette explains, e.g. a frame drawn wrongly).
"use strict";

const fs = require("fs");
const path = require("path");

const COLUMNS = 80;
const ROWS = 25;
const CELL_WIDTH = 8;
const CELL_HEIGHT = 16;
const SOURCE = path.resolve(__dirname, "..", "..");

// The 16 text colours (runtime/display/palettes.h, text_colours), as 0xRRGGBB.
function textColours() {
    const text = fs.readFileSync(path.join(SOURCE, "runtime/display/palettes.h"), "utf8");
    const block = text.match(/text_colours = \{([^}]*)\}/)[1];
    return block.match(/0x[0-9A-Fa-f]{6}/g).map((hex) => parseInt(hex, 16));
}

// The 256 glyphs of the 8 x 16 font (runtime/display/font_data.cpp), 16 row bytes each.
function glyphRows() {
    const text = fs.readFileSync(path.join(SOURCE, "runtime/display/font_data.cpp"), "utf8");
    const start = text.indexOf("font_8x16_packed = {");
    const block = text.slice(start, text.indexOf("};", start));
    const bytes = block.split("\n").slice(1)
        .flatMap((line) => (line.split("//")[0].match(/0x[0-9A-Fa-f]{2}/g) || []))
        .map((hex) => parseInt(hex, 16));
    if (bytes.length !== 256 * CELL_HEIGHT) {
        throw new Error(`font_8x16_packed has ${bytes.length} bytes`);
    }
    return bytes;
}

// Glyph bitmaps to characters: printable ASCII first, so that of two glyphs drawing the
// same pixels (a space and code 0 or 255) the plain character is read.
function glyphTable() {
    const bytes = glyphRows();
    const order = [];
    for (let code = 32; code < 127; ++code) {
        order.push(code);
    }
    for (let code = 0; code < 256; ++code) {
        if (code < 32 || code >= 127) {
            order.push(code);
        }
    }
    const table = new Map();
    for (const code of order) {
        const key = bytes.slice(code * CELL_HEIGHT, (code + 1) * CELL_HEIGHT).join(",");
        if (!table.has(key)) {
            table.set(key, code);
        }
    }
    return table;
}

// Code page 437 to Unicode for the characters above 127 that a test might meet; others
// read as themselves.
const CP437_HIGH = "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";

function characterOf(code) {
    if (code >= 128) {
        return CP437_HIGH[code - 128];
    }
    return code < 32 ? " " : String.fromCharCode(code);
}

let cachedGlyphs = null;
let cachedColours = null;

// A decoded page: rows (text, trailing spaces kept), attributes (per row, two hex digits
// per cell: background then foreground colour number, "." for a foreground that cannot be
// seen, "??" for an unknown cell).
class ScreenText {
    constructor(rows, attributes) {
        this.rows = rows;
        this.attributes = attributes;
    }

    // Row n (1-based) without its trailing spaces.
    row(n) {
        return this.rows[n - 1].replace(/\s+$/, "");
    }

    contains(text) {
        return this.rows.some((row) => row.includes(text));
    }

    // The two hex digits of the cell at row, column (1-based).
    colours(row, column) {
        return this.attributes[row - 1].slice(2 * (column - 1), 2 * column);
    }

    text() {
        return this.rows.map((row) => row.replace(/\s+$/, "")).join("\n");
    }

    toString() {
        return this.text();
    }
}

// rgba: the canvas's bytes (red, green, blue, alpha per pixel), width x height pixels.
function decode(rgba, width, height) {
    if (width !== COLUMNS * CELL_WIDTH || height !== ROWS * CELL_HEIGHT) {
        throw new Error(`a ${width} x ${height} canvas is no 80 x 25 text page`);
    }
    cachedGlyphs = cachedGlyphs || glyphTable();
    cachedColours = cachedColours || textColours();
    const colourNumber = new Map(cachedColours.map((rgb, n) => [rgb, n]));
    const rows = [];
    const attributes = [];
    for (let row = 0; row < ROWS; ++row) {
        let text = "";
        let attribute = "";
        for (let column = 0; column < COLUMNS; ++column) {
            const pixels = [];
            for (let y = 0; y < CELL_HEIGHT; ++y) {
                for (let x = 0; x < CELL_WIDTH; ++x) {
                    const at = ((row * CELL_HEIGHT + y) * width + column * CELL_WIDTH + x) * 4;
                    pixels.push((rgba[at] << 16) | (rgba[at + 1] << 8) | rgba[at + 2]);
                }
            }
            const [character, background, foreground] = matchCell(pixels);
            text += character;
            const number = (rgb) => {
                const n = colourNumber.get(rgb);
                return n === undefined ? "?" : n.toString(16).toUpperCase();
            };
            attribute += character === "?" && background === undefined ? "??"
                : number(background) + (foreground === undefined ? "." : number(foreground));
        }
        rows.push(text);
        attributes.push(attribute);
    }
    return new ScreenText(rows, attributes);
}

// [character, background rgb, foreground rgb or undefined].
function matchCell(pixels) {
    const colours = [...new Set(pixels)];
    if (colours.length === 1) {
        return [" ", colours[0], undefined];
    }
    if (colours.length !== 2) {
        return ["?", undefined, undefined];
    }
    // Either colour may be the ink: a glyph and its inverse (code 7 and 8) draw the same
    // pair of pixel sets. A printable character is preferred, then the thinner ink.
    let best = null;
    for (const [ink, paper] of [[colours[0], colours[1]], [colours[1], colours[0]]]) {
        const bytes = [];
        let inked = 0;
        for (let y = 0; y < CELL_HEIGHT; ++y) {
            let byte = 0;
            for (let x = 0; x < CELL_WIDTH; ++x) {
                if (pixels[y * CELL_WIDTH + x] === ink) {
                    byte |= 0x80 >> x;
                    ++inked;
                }
            }
            bytes.push(byte);
        }
        const code = cachedGlyphs.get(bytes.join(","));
        if (code === undefined) {
            continue;
        }
        const rank = (code >= 32 && code < 127 ? 0 : 1) * 1000 + inked;
        if (best === null || rank < best.rank) {
            best = { rank, match: [characterOf(code), paper, ink] };
        }
    }
    return best === null ? ["?", undefined, undefined] : best.match;
}

module.exports = { decode, ScreenText, COLUMNS, ROWS };
