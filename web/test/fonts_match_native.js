// The font pages' core under node against the native command line: the library picture
// (`zelmor font show`), the preview line (`zelmor font render --font-file`, `zelmor font
// missing`), the dot-matrix viewer (`zelmor dots`), the generator's preview (`zelmor font
// glyph`) and its libraries (`zelmor font generate`), all drawn with the same font file, the
// page's from its bytes and the command line's from its path. PNGs are decoded here with
// node's zlib, apart from the core.
//
// usage: node web/test/fonts_match_native.js WEB_DIR ZELMOR MAKE_SAMPLE_IMAGE
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");

const [webDir, zelmor, makeSample] = process.argv.slice(2);
if (!webDir || !zelmor || !makeSample) {
  console.error("usage: node fonts_match_native.js WEB_DIR ZELMOR MAKE_SAMPLE_IMAGE");
  process.exit(2);
}
const { newCoreClient, makeChecks } = require("./core_harness.js");

// A face scripts/bootstrap installs (fonts-wqy-zenhei).
const kFontPath = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

const work = fs.mkdtempSync(path.join(os.tmpdir(), "zelmor-fonts-"));
const file = (name) => path.join(work, name);
const native = (...args) => execFileSync(zelmor, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
// The command line's outcome whatever its exit status: stdout, stderr without the program's prefix.
function nativeRun(...args) {
  const run = spawnSync(zelmor, args, { encoding: "utf8" });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr.replace(/^zelmor: /gm, "").trim() };
}

const { check, finish } = makeChecks();

// An 8-bit, non-interlaced grey or RGB PNG as {width, height, channels, pixels}.
function decodePng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], "PNG signature");
  let at = 8;
  let header = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  assert.ok(header, "IHDR");
  assert.equal(header.depth, 8);
  assert.equal(header.interlace, 0);
  const channels = { 0: 1, 2: 3, 6: 4 }[header.colour];
  assert.ok(channels, `colour type ${header.colour}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = header.width * channels;
  const pixels = new Uint8Array(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = a;
      else if (filter === 2) predicted = b;
      else if (filter === 3) predicted = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else assert.equal(filter, 0, `filter ${filter}`);
      pixels[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  return { width: header.width, height: header.height, channels, pixels };
}

function nativePng(args, name) {
  const out = file(name);
  native(...args, "-o", out);
  return decodePng(fs.readFileSync(out));
}

// The core's RGBA picture against a decoded RGB PNG, pixel for pixel.
function sameRgbPicture(answer, bytes, png, what) {
  assert.equal(answer.width, png.width, `${what}: width`);
  assert.equal(answer.height, png.height, `${what}: height`);
  assert.equal(png.channels, 3, `${what}: RGB`);
  for (let i = 0; i < png.width * png.height; i++) {
    const same = bytes[4 * i] === png.pixels[3 * i] && bytes[4 * i + 1] === png.pixels[3 * i + 1] &&
      bytes[4 * i + 2] === png.pixels[3 * i + 2] && bytes[4 * i + 3] === 255;
    if (!same) assert.fail(`${what}: first difference at pixel (${i % png.width}, ${Math.floor(i / png.width)})`);
  }
}

// The preview line is drawn in the TV's colours and `font render` in grey levels: each of
// the line's colours stands for one kind of dot, and so does each grey level.
const kScreenToGrey = new Map([
  [0x101828, 255], // background
  [0xf0f0f0, 0], // the library's ink
  [0xc8c8c8, 96], // ASCII ink
  [0xff2020, 128], // a missing character's frame
]);
function sameTextPicture(answer, bytes, png, what) {
  assert.equal(answer.width, png.width, `${what}: width`);
  assert.equal(answer.height, png.height, `${what}: height`);
  assert.equal(png.channels, 1, `${what}: grey`);
  for (let i = 0; i < png.width * png.height; i++) {
    const colour = (bytes[4 * i] << 16) | (bytes[4 * i + 1] << 8) | bytes[4 * i + 2];
    const grey = kScreenToGrey.get(colour);
    if (grey !== png.pixels[i])
      assert.fail(`${what}: pixel (${i % png.width}, ${Math.floor(i / png.width)}) is #${colour.toString(16)}, the command line's ${png.pixels[i]}`);
  }
}

function writeLong() {
  fs.writeFileSync(file("long.txt"), Buffer.alloc(20003, 0x41));
  return file("long.txt");
}

async function main() {
  const image = file("sample.bin");
  execFileSync(makeSample, [image]);
  const imageBytes = new Uint8Array(fs.readFileSync(image));
  const fontBytes = new Uint8Array(fs.readFileSync(kFontPath));
  const core = await newCoreClient(webDir);

  await check("without an image: a white library picture; before a font is picked the page says to pick one", () => {
    const { answer, bytes } = core.call({ op: "fontLibrary" });
    assert.equal(answer.ok, true, answer.message);
    assert.deepEqual([answer.width, answer.height], [561, 233]);
    assert.ok(bytes.every((b) => b === 255), "all white");
    const preview = core.call({ op: "generatorPreview", character: "海" }).answer;
    assert.equal(preview.drawn, false);
    assert.match(preview.drawingFace, /字体文件/);
    const ascii = core.call({ op: "previewText", text: "AB" }).answer;
    assert.equal(ascii.warn, true);
    assert.ok(ascii.line.length > 0);
  });

  await check("the font file: its size is checked first, a file that is no font is refused", () => {
    const tooLarge = core.call({ op: "checkSize", what: "font", name: "big.ttf", size: 64 * 1024 * 1024 + 1 }).answer;
    assert.equal(tooLarge.ok, false);
    assert.match(tooLarge.message, /字体文件最多 67108864 字节/);
    assert.match(tooLarge.message, /big\.ttf/);
    assert.equal(core.call({ op: "checkSize", what: "font", name: "f.ttc", size: fontBytes.length }).answer.ok, true);
    const garbage = core.call({ op: "pickFont", name: "notes.ttf" }, new TextEncoder().encode("no font at all")).answer;
    assert.equal(garbage.ok, false);
    assert.match(garbage.message, /notes\.ttf/);
    const picked = core.call({ op: "pickFont", name: "wqy-zenhei.ttc" }, fontBytes).answer;
    assert.equal(picked.ok, true, picked.message);
    assert.equal(picked.fontFileName, "wqy-zenhei.ttc");
    assert.match(picked.drawingFace, /^绘制字体:\n\S/);
  });

  const opened = core.call({ op: "open", name: "sample.bin" }, imageBytes).answer;
  assert.equal(opened.ok, true, opened.message);

  await check("the library picture is `zelmor font show`'s", () => {
    const { answer, bytes } = core.call({ op: "fontLibrary" });
    assert.equal(answer.ok, true, answer.message);
    sameRgbPicture(answer, bytes, nativePng(["font", "show", image], "show.png"), "library");
    assert.ok(bytes.some((b) => b !== 255), "the library's glyphs are drawn");
  });

  const texts = [
    ["ASCII and hanzi", "CCTV-1 综合"],
    ["held hanzi only", "一丁七万丈三上下"],
    ["missing, outside GB2312, tab and line breaks", "A\t丐€\n中 文\r\nxyz"],
    ["ideographic space and punctuation", "频道　列表，完成！"],
  ];
  await check("the preview line is `zelmor font render --font-file`'s, its missing line `zelmor font missing`'s", () => {
    for (const [what, text] of texts) {
      const { answer, bytes } = core.call({ op: "previewText", text });
      assert.equal(answer.ok, true, answer.message);
      const png = nativePng(["font", "render", image, text, "--font-file", kFontPath], `render-${what}.png`);
      sameTextPicture(answer, bytes, png, what);
      const report = nativeRun("font", "missing", image, text);
      const lines = report.stdout.split("\n");
      const outside = JSON.parse(nativeRun("font", "missing", image, text, "--json").stdout).notGb2312.join("");
      const expected = lines[1] + (outside ? `; 不在 GB2312 中: ${outside}` : "");
      assert.equal(answer.line, expected, what);
      assert.equal(answer.warn, report.status === 1, `${what}: red exactly when characters are missing`);
    }
    const empty = core.call({ op: "previewText", text: "" });
    assert.deepEqual([empty.answer.line, empty.answer.warn, empty.answer.width], ["", false, 0]);
  });

  await check("the dot-matrix viewer is `zelmor dots`'s, its refusals the command line's", () => {
    const cases = [
      { offset: "0", count: "20000", width: "24", height: "24" },
      { offset: "$10080", count: "4000", width: "16", height: "16" },
      { offset: "0x40000", count: "900", width: "12", height: "30" },
      { offset: String(imageBytes.length - 100), count: "20000", width: "8", height: "8" },
    ];
    for (const c of cases) {
      const { answer, bytes } = core.call({ op: "dotMatrix", ...c });
      assert.equal(answer.ok, true, answer.message);
      const args = ["dots", image, "--offset", c.offset, "--count", c.count, "--width", c.width, "--height", c.height];
      sameRgbPicture(answer, bytes, nativePng(args, "dots.png"), JSON.stringify(c));
    }
    for (const c of [
      { offset: "-1", count: "20000", width: "24", height: "24" },
      { offset: "0", count: "-5", width: "24", height: "24" },
      { offset: "0", count: "100", width: "0", height: "24" },
      { offset: "abc", count: "100", width: "24", height: "24" },
    ]) {
      const { answer, bytes } = core.call({ op: "dotMatrix", ...c });
      assert.equal(answer.ok, false, JSON.stringify(c));
      assert.equal(bytes, null);
      const run = nativeRun("dots", image, "--offset", c.offset, "--count", c.count, "--width", c.width, "--height", c.height,
        "-o", file("refused.png"));
      assert.notEqual(run.status, 0);
      assert.equal(answer.message, run.stderr, JSON.stringify(c));
    }
  });

  // The generator's settings: [ScrollBar1 (offset y), ScrollBar2 (offset x), ScrollBar3 (size)] and the style.
  const settings = [
    { bars: [7, 7, 18], bold: true, italic: false, cli: [] },
    { bars: [3, 9, 14], bold: false, italic: false, cli: ["--offset", "9,3", "--size", "14", "--regular"] },
    { bars: [12, 0, 24], bold: false, italic: true, cli: ["--offset", "0,12", "--size", "24", "--regular", "--italic"] },
  ];
  await check("the generator's preview is `zelmor font glyph --font-file`'s", () => {
    const start = core.call({ op: "generatorStart" }).answer;
    assert.deepEqual(start.bars.map((b) => [b.minimum, b.maximum]), [[0, 12], [0, 12], [12, 24]]);
    assert.equal(start.character, "海");
    for (const s of settings) {
      for (const character of ["海", "A", "库"]) {
        const { answer, bytes } = core.call({ op: "generatorPreview", character, bars: s.bars, bold: s.bold, italic: s.italic });
        assert.equal(answer.drawn, true, answer.drawingFace);
        assert.deepEqual([answer.width, answer.height, bytes.length], [36, 36, 36 * 36 * 4]);
        const lines = native("font", "glyph", character, "--font-file", kFontPath, ...s.cli).split("\n");
        const dots = lines.filter((line) => /^[#.]{24}$/.test(line)).join("").replace(/#/g, "1").replace(/\./g, "0");
        assert.equal(answer.dots, dots, `${character} ${JSON.stringify(s.bars)}`);
        if (character !== "A") {
          const code = lines[0].match(/^编码: (\S+)\s+区码: (\S+)\s+位码: (\S+)/);
          assert.deepEqual([answer.boxes.code, answer.boxes.zone, answer.boxes.position], code.slice(1));
        }
        assert.equal(answer.drawingFace, `绘制字体:\n${lines.find((l) => l.startsWith("字体: ")).slice(4)}`);
      }
    }
    const typedShort = core.call({ op: "generatorPreview", character: "A", typed: true }).answer;
    assert.equal(typedShort.drawn, false);
    assert.equal(typedShort.drawingFace, undefined);
  });

  await check("the code box: a code becomes its character, a code of none and a code that is no number are told", () => {
    assert.equal(core.call({ op: "characterOfCode", code: "BAA3" }).answer.character, "海");
    assert.equal(core.call({ op: "characterOfCode", code: "BAA" }).answer.character, undefined);
    const none = core.call({ op: "characterOfCode", code: "D7FA" }).answer;
    assert.match(none.noCharacter, /D7FA/);
    const run = nativeRun("font", "glyph", "--code", "D7FA", "--font-file", kFontPath);
    assert.equal(run.stderr, none.noCharacter);
    const wrong = core.call({ op: "characterOfCode", code: "XYZW" }).answer;
    assert.equal(wrong.ok, false);
    assert.match(wrong.message, /is not a valid integer value/);
  });

  await check("the libraries are `zelmor font generate --font-file`'s", () => {
    const memo = "海阔天空\nABC 123\r\n字库";
    // The memo as a UTF-16 file with its mark, as the generator reads one.
    fs.writeFileSync(file("memo.txt"), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(memo, "utf16le")]));
    for (const s of settings.slice(0, 2)) {
      const small = core.call({ op: "generate", standard: false, text: memo, bars: s.bars, bold: s.bold, italic: s.italic });
      assert.equal(small.answer.ok, true, small.answer.message);
      native("font", "generate", "--text", file("memo.txt"), "--font-file", kFontPath, ...s.cli, "-o", file("small.bin"));
      assert.deepEqual(small.bytes, new Uint8Array(fs.readFileSync(file("small.bin"))), `small ${JSON.stringify(s.bars)}`);
      assert.match(small.answer.fileName, /字体小字库$/);
    }
    const standard = core.call({ op: "generate", standard: true, ...settings[0] });
    assert.equal(standard.answer.ok, true, standard.answer.message);
    native("font", "generate", "--standard", "--font-file", kFontPath, "-o", file("standard.bin"));
    const expected = new Uint8Array(fs.readFileSync(file("standard.bin")));
    assert.equal(standard.bytes.length, 8178 * 72);
    assert.equal(expected.length, 8178 * 72);
    // Every glyph byte for byte (the page's FreeType flattens curves as the machine's does).
    const offGlyphs = [];
    for (let g = 0; g < 8178; g++) {
      let dots = 0;
      for (let i = g * 72; i < (g + 1) * 72; i++) {
        for (let x = standard.bytes[i] ^ expected[i]; x; x &= x - 1) dots++;
      }
      if (dots > 0) offGlyphs.push([g, dots]);
    }
    assert.deepEqual(offGlyphs, [], "the standard library: glyphs that differ (index, dots)");
    assert.equal(standard.answer.count, 8178);
    assert.match(standard.answer.fileName, /标准字库$/);
    // A GB2312 text file (made by iconv) through the memo, against the command line reading the same file.
    const gb = execFileSync("iconv", ["-f", "UTF-8", "-t", "GB2312"], { input: "天地玄黄\r\n宇宙洪荒 AB\n日月" });
    fs.writeFileSync(file("memo-gb.txt"), gb);
    const memoAnswer = core.call({ op: "memoFile" }, new Uint8Array(gb)).answer;
    assert.equal(memoAnswer.ok, true, memoAnswer.message);
    const fromMemo = core.call({ op: "generate", standard: false, text: memoAnswer.memo, ...settings[0] });
    native("font", "generate", "--text", file("memo-gb.txt"), "--font-file", kFontPath, "-o", file("small-gb.bin"));
    assert.deepEqual(fromMemo.bytes, new Uint8Array(fs.readFileSync(file("small-gb.bin"))), "the GB2312 text file");
    const tooLong = core.call({ op: "checkSize", what: "memo", name: "long.txt", size: 20003 }).answer;
    assert.equal(tooLong.ok, false);
    assert.equal(tooLong.message, nativeRun("font", "generate", "--text", writeLong(), "-o", file("x.bin")).stderr);
    const nothing = core.call({ op: "generate", standard: false, text: "A" });
    assert.deepEqual([nothing.answer.ok, nothing.bytes], [true, null]);
  });

  await check("after an edit, undo and redo the library picture and the preview line follow the image's bytes", () => {
    // The library drawn again in another face by the command line; its main code imported.
    native("font", "export-list", image, "-o", file("list.txt"));
    const otherFace = "/usr/share/fonts/truetype/arphic/ukai.ttc";
    native("font", "import", image, file("list.txt"), "--font-file", otherFace, "-o", file("edited.bin"));
    native("export", file("edited.bin"), "1", "-o", file("maincode.bin"));
    const imported = core.call({ op: "import", index: 1 }, new Uint8Array(fs.readFileSync(file("maincode.bin")))).answer;
    assert.equal(imported.ok, true, imported.message);
    const shownBefore = nativePng(["font", "show", image], "show-before.png").pixels;
    const shownEdited = nativePng(["font", "show", file("edited.bin")], "show-edited.png").pixels;
    assert.ok(shownBefore.some((b, i) => b !== shownEdited[i]), "the edit changes the library's picture");
    const text = "一丁七 OK";
    const steps = [["import", file("edited.bin")], ["undo", image], ["redo", file("edited.bin")]];
    for (const [step, expected] of steps) {
      if (step !== "import") assert.equal(core.call({ op: step }).answer.ok, true, step);
      const { answer, bytes } = core.call({ op: "fontLibrary" });
      sameRgbPicture(answer, bytes, nativePng(["font", "show", expected], `show-${step}.png`), `library after ${step}`);
      const line = core.call({ op: "previewText", text });
      const png = nativePng(["font", "render", expected, text, "--font-file", kFontPath], `render-${step}.png`);
      sameTextPicture(line.answer, line.bytes, png, `preview line after ${step}`);
    }
  });

  await check("补字: asked first, then the texts' missing characters drawn into the library as `font missing` then finds none", () => {
    assert.equal(core.call({ op: "open", name: "sample.bin", discardEdits: true }, imageBytes).answer.ok, true);
    const listed = native("text", "list", image);
    const allTexts = listed.trim().split("\n").map((line) => line.split("\t")[2]).join("");
    const missingBefore = nativeRun("font", "missing", image, allTexts).stdout.split("\n")[1].split(":")[0];  // "缺少 N 个字"
    const asked = core.call({ op: "addMissingGlyphs", typed: [] }).answer;
    assert.ok(asked.question, asked.message);
    assert.ok(asked.message.startsWith(`${missingBefore}: `), asked.message);
    const stale = core.call({ op: "addMissingGlyphs", typed: [], confirmed: true, revision: asked.view.revision + 1 }).answer;
    assert.equal(stale.ok, false);
    assert.equal(stale.view.canUndo, false);
    const done = core.call({ op: "addMissingGlyphs", typed: [], confirmed: true, revision: asked.view.revision }).answer;
    assert.equal(done.ok, true, done.message);
    assert.match(done.message, /^已补 \d+ 个字: /);
    fs.writeFileSync(file("filled.bin"), core.call({ op: "save" }).bytes);
    assert.equal(native("text", "list", file("filled.bin")), listed, "the texts stay as they were");
    assert.match(native("font", "missing", file("filled.bin"), allTexts), /\n缺少 0 个字\n$/);
    const again = core.call({ op: "addMissingGlyphs", typed: [] }).answer;
    assert.equal(again.ok, true);
    assert.equal(again.message, "文字用到的字, 字库都有: 不用补字");
  });

  fs.rmSync(work, { recursive: true, force: true });
  finish();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
