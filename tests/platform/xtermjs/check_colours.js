// Renders what a program sent to its terminal in xterm.js (headless) and compares every cell of
// the emulator's screen with the program's screen dump: the glyph, and the colours the palette
// must give (vga: the VGA colours by value; 256: the nearest cube or grey-ramp entries; ansi:
// the terminal's own numbered colours). Usage: node check_colours.js BYTES DUMP PALETTE
'use strict';
const fs = require('fs');
const { Terminal } = require('@xterm/headless');

const [bytesFile, dumpFile, palette] = process.argv.slice(2);
const VGA = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
             0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
const LEVELS = [0, 95, 135, 175, 215, 255];
function cubeRgb(i) {
    if (i >= 232) { const g = 8 + 10 * (i - 232); return (g << 16) | (g << 8) | g; }
    const n = i - 16;
    return (LEVELS[Math.floor(n / 36)] << 16) | (LEVELS[Math.floor(n / 6) % 6] << 8) | LEVELS[n % 6];
}
function nearestCube(rgb) {
    let best = 16, bestD = Infinity;
    for (let i = 16; i < 256; ++i) {
        const c = cubeRgb(i);
        const d = ((c >> 16) - (rgb >> 16)) ** 2 + (((c >> 8) & 255) - ((rgb >> 8) & 255)) ** 2 +
                  ((c & 255) - (rgb & 255)) ** 2;
        if (d < bestD) { best = i; bestD = d; }
    }
    return best;
}
const pcToAnsi = (c) => (c & 8) | ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);

// The screen dump: text rows, "attributes", hex rows.
const lines = fs.readFileSync(dumpFile, 'utf8').split('\n');
const at = lines.indexOf('attributes');
if (at < 1) { console.log('FAIL: ' + dumpFile + ' is not a screen dump'); process.exit(1); }
const rows = at;
const glyphs = lines.slice(0, rows).map((l) => Array.from(l));
const attrs = lines.slice(at + 1, at + 1 + rows).map((l) => l.match(/../g).map((h) => parseInt(h, 16)));
const cols = attrs[0].length;

// What the program sent, up to its leaving the alternate screen.
let data = fs.readFileSync(bytesFile);
const leave = data.lastIndexOf(Buffer.from('\x1b[?1049l'));
if (leave >= 0) data = data.subarray(0, leave);

const term = new Terminal({ cols, rows, allowProposedApi: true });
term.write(data, () => {
    const buf = term.buffer.active;
    const problems = [];
    let checked = 0;
    const expect = (a, bg) => {
        const pc = bg ? ((a >> 4) & 7) | (a & 0x80 ? 8 : 0) : a & 15;
        if (palette === 'vga') return { mode: 'rgb', value: VGA[pc] };
        if (palette === '256') return { mode: 'palette', value: nearestCube(VGA[pc]) };
        return { mode: 'palette', value: pcToAnsi(pc) };
    };
    const seen = (cell, bg) => {
        const rgb = bg ? cell.isBgRGB() : cell.isFgRGB();
        const pal = bg ? cell.isBgPalette() : cell.isFgPalette();
        return { mode: rgb ? 'rgb' : pal ? 'palette' : 'default', value: bg ? cell.getBgColor() : cell.getFgColor() };
    };
    for (let r = 0; r < rows; ++r) {
        const line = buf.getLine(r);
        for (let c = 0; c < cols; ++c) {
            const cell = line && line.getCell(c);
            if (!cell) { problems.push(`row ${r} col ${c}: no cell`); continue; }
            const ch = cell.getChars() || ' ';
            if (ch !== glyphs[r][c]) problems.push(`row ${r} col ${c}: glyph ${JSON.stringify(ch)}, dump ${JSON.stringify(glyphs[r][c])}`);
            for (const bg of [false, true]) {
                const want = expect(attrs[r][c], bg), got = seen(cell, bg);
                if (want.mode !== got.mode || want.value !== got.value)
                    problems.push(`row ${r} col ${c} attribute ${attrs[r][c].toString(16)}: ${bg ? 'background' : 'text'} ` +
                                  `${got.mode} ${got.value.toString(16)}, expected ${want.mode} ${want.value.toString(16)}`);
            }
            ++checked;
        }
    }
    if (problems.length) {
        console.log(`FAIL: ${problems.length} differences (palette ${palette}); the first:`);
        console.log(problems.slice(0, 20).join('\n'));
        process.exit(1);
    }
    console.log(`${checked} cells checked in palette ${palette}: glyphs and colours as the dump says`);
});
