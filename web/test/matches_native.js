// The page's core under node against the native command line, step for step: the table's
// rows, every module's and segment's export, imports (plain and packed, longer and shorter),
// undo and redo, and the save are byte for byte what `zelmor` gives; refusals are the
// window's texts.
//
// usage: node web/test/matches_native.js WEB_DIR ZELMOR MAKE_SAMPLE_IMAGE
"use strict";
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const [webDir, zelmor, makeSample] = process.argv.slice(2);
if (!webDir || !zelmor || !makeSample) {
  console.error("usage: node matches_native.js WEB_DIR ZELMOR MAKE_SAMPLE_IMAGE");
  process.exit(2);
}
const { newCoreClient, makeChecks } = require("./core_harness.js");

const work = fs.mkdtempSync(path.join(os.tmpdir(), "zelmor-web-"));
const file = (name) => path.join(work, name);
const native = (...args) => execFileSync(zelmor, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
const nativeBytes = (args, out) => {
  native(...args, "-o", out);
  return new Uint8Array(fs.readFileSync(out));
};

const { check, finish } = makeChecks();

function sameBytes(actual, expected, what) {
  assert.ok(actual, `${what}: no bytes`);
  assert.equal(actual.length, expected.length, `${what}: ${actual.length} bytes, the command line's ${expected.length}`);
  const first = actual.findIndex((b, i) => b !== expected[i]);
  assert.equal(first, -1, `${what}: first difference at byte ${first}`);
}

// A 24-bit BMP of a picture with edges, gradients and flat areas: what a user imports.
function testPictureBmp(width, height) {
  const rowBytes = (width * 3 + 3) & ~3;
  const size = 54 + rowBytes * height;
  const b = Buffer.alloc(size);
  b.write("BM", 0, "latin1");
  b.writeUInt32LE(size, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(rowBytes * height, 34);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = 54 + (height - 1 - y) * rowBytes + 3 * x;
      const inBox = x > width / 4 && x < width / 2 && y > height / 3 && y < (2 * height) / 3;
      b[at] = inBox ? 30 : (x * 255) / width;            // blue
      b[at + 1] = inBox ? 200 : (y * 255) / height;      // green
      b[at + 2] = ((x ^ y) & 16) ? 220 : 40;             // red
    }
  }
  return new Uint8Array(b);
}

// The pixels of a 24-bit BMP as RGBA, rows top first (the command line's picture export).
function bmpToRgba(bytes) {
  const b = Buffer.from(bytes);
  const width = b.readInt32LE(18);
  const rawHeight = b.readInt32LE(22);
  const height = Math.abs(rawHeight);
  const rowBytes = (width * 3 + 3) & ~3;
  const offset = b.readUInt32LE(10);
  const out = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    const row = offset + (rawHeight > 0 ? height - 1 - y : y) * rowBytes;
    for (let x = 0; x < width; x++) {
      out.set([b[row + 3 * x + 2], b[row + 3 * x + 1], b[row + 3 * x], 255], 4 * (y * width + x));
    }
  }
  return { width, height, rgba: out };
}

// The picture page and the mods: the picture shown and exported, a picture import, the
// settings and mods applied and made, each saved byte for byte as the command line makes it.
async function picturesAndMods(core, image, imageBytes) {
  const reopen = () => core.call({ op: "open", name: "sample.bin", discardEdits: true }, imageBytes).answer;
  const failure = (args) => {
    try {
      native(...args);
    } catch (error) {
      return error.stderr.trim();
    }
    throw new Error(`${args.join(" ")} did not fail`);
  };

  await check("picture: shown and exported as `zelmor picture export` writes it", () => {
    reopen();
    const { answer, bytes } = core.call({ op: "picture", line: true });
    assert.equal(answer.ok, true, answer.message);
    const expected = nativeBytes(["picture", "export", image], file("picture.bmp"));
    const pixels = bmpToRgba(expected);
    assert.deepEqual(answer.picture, { width: pixels.width, height: pixels.height });
    sameBytes(bytes, pixels.rgba, "shown picture");
    sameBytes(core.call({ op: "exportPicture" }).bytes, expected, "exported picture");
    assert.match(answer.view.pictureStatus, /^画面像素: \d+x\d+, 占用空间: \d+ 字节$/);
    assert.match(answer.sizeLabel, /^画面大小: \d+x\d+$/);
    assert.match(answer.roomLabel, /^最大可用空间 : \d+ 字节$/);
    assert.equal(answer.choices.dwells.length, 256);
    const tv = core.call({ op: "picture", tv: true });
    assert.equal(tv.answer.tv, true);
    assert.equal(tv.answer.view.pictureStatus, tv.answer.tvNote);
    assert.equal(core.call({ op: "picture", tv: false }).answer.view.pictureStatus, "");
  });

  const picturePath = file("import.bmp");
  const pictureBytes = testPictureBmp(200, 150);
  fs.writeFileSync(picturePath, pictureBytes);
  await check("picture import: fitted, then saved as `zelmor picture import` makes it", () => {
    reopen();
    const checked = core.call({ op: "checkPicture", width: "320", height: "240", name: "import.bmp", size: pictureBytes.length });
    assert.equal(checked.answer.ok, true, checked.answer.message);
    const { answer } = core.call({ op: "importPicture", width: "320", height: "240", name: "import.bmp" }, pictureBytes);
    assert.equal(answer.ok, true, answer.message);
    assert.match(answer.quality, /^画质 [\d.]+ dB, \d+ \/ \d+ 字节$/);
    assert.match(answer.view.pictureStatus, /^画面替换完成,耗时 : [\d.]+ 秒$/);
    assert.deepEqual(answer.picture, { width: 200, height: 150 });  // the picked file, as the window shows it
    const expected = nativeBytes(["picture", "import", image, picturePath, "--size", "320x240"], file("pictured.bin"));
    sameBytes(core.call({ op: "save" }).bytes, expected, "saved after the picture import");
  });

  await check("picture import: refusals and the question as the window says them", () => {
    reopen();
    const large = core.call({ op: "checkPicture", width: "800", height: "600" }).answer;
    assert.equal(large.ok, false);
    assert.equal(large.message, "替换画面的宽和高 800x600 超过了 720x576,接收机可能无法完整显示。\n仍然导入吗?");
    assert.deepEqual(large.question, { yes: "仍然导入" });
    assert.equal(core.call({ op: "checkPicture", width: "800", height: "600", largeConfirmed: true }).answer.ok, true);
    const tooBig = core.call({ op: "checkPicture", width: "320", height: "240", name: "x.png", size: 2 ** 31 }).answer;
    assert.equal(tooBig.ok, false);
    assert.match(tooBig.message, /^文件太大: x\.png/);
    const notPicture = new TextEncoder().encode("not a picture at all");
    fs.writeFileSync(file("not-picture.png"), notPicture);
    const refused = core.call({ op: "importPicture", width: "320", height: "240", name: "not-picture.png" }, notPicture).answer;
    assert.equal(refused.ok, false);
    const cli = failure(["picture", "import", image, file("not-picture.png"), "--size", "320x240", "-o", file("np.bin")]);
    assert.ok(cli.includes(refused.message), `the command line said: ${cli}; the page: ${refused.message}`);
    assert.match(refused.view.pictureStatus, /^画面替换失败,耗时 :/);
    assert.equal(refused.view.canUndo, false);
  });

  await check("settings: a choice saved as `zelmor settings` stores it", () => {
    reopen();
    const { answer } = core.call({ op: "settings", mode: 1, dwell: 9 });
    assert.equal(answer.ok, true, answer.message);
    assert.equal(answer.view.canUndo, true);
    const expected = nativeBytes(["settings", image, "--mode", "1", "--dwell", "9"], file("settings.bin"));
    sameBytes(core.call({ op: "save" }).bytes, expected, "saved settings");
  });

  // A mod of a module import and a picture import, made by the command line.
  const config = reopen().view.rows.findIndex((row) => row.cells[0] === "config");
  const configData = core.call({ op: "export", index: config, segment: false }).bytes.map((b, i) => (i < 500 ? b ^ 0x3c : b));
  fs.writeFileSync(file("config.bin"), configData);
  native("import", image, "config", file("config.bin"), "-o", file("step1.bin"));
  native("picture", "import", file("step1.bin"), picturePath, "--size", "320x240", "-o", file("modded.bin"));
  native("mod", "create", image, file("modded.bin"), "-o", file("made.zmod"), "--title", "测试改版");
  const modBytes = new Uint8Array(fs.readFileSync(file("made.zmod")));

  await check("mod apply: the entries asked about, then saved as `zelmor mod apply` makes it", () => {
    reopen();
    assert.equal(core.call({ op: "checkMod", name: "made.zmod", size: modBytes.length }).answer.ok, true);
    const asked = core.call({ op: "tryMod", name: "made.zmod" }, modBytes).answer;
    assert.equal(asked.ok, false);
    assert.deepEqual(asked.question, { yes: "应用" });
    assert.match(asked.message, /^改版包: 测试改版\n\n将应用以下修改:\n  模块 "config": \d+ 个片段 \(按上下文定位\)\n(      config\+0x[0-9A-F]{8} \(\d+ bytes\): at config\+0x[0-9A-F]{8} as recorded \(0x[0-9A-F]{8}\)\n)+  开机画面: 新画面 \d+ 字节/);
    assert.match(asked.message, /应用到当前固件吗\? \(应用后可按 Ctrl\+Z 撤销\)$/);
    assert.equal(asked.view.canUndo, false, "nothing changes before the answer");
    const applied = core.call({ op: "applyMod" }).answer;
    assert.equal(applied.ok, true, applied.message);
    assert.equal(applied.message, "已应用改版包:made.zmod");
    assert.equal(applied.view.status, "已应用改版包: made.zmod");
    const expected = nativeBytes(["mod", "apply", image, file("made.zmod")], file("applied.bin"));
    sameBytes(core.call({ op: "save" }).bytes, expected, "saved after the mod");
    const again = core.call({ op: "tryMod", name: "made.zmod" }, modBytes).answer;
    assert.equal(again.message, "改版包 made.zmod 的修改已全部在当前固件中,无需应用");
    assert.equal(core.call({ op: "undo" }).answer.view.status, "已撤销: 应用改版包 made.zmod");
  });

  await check("mod apply: a file that is no mod, and one too large, refused with nothing changed", () => {
    reopen();
    const junk = new Uint8Array(4096).fill(0x50);
    const refused = core.call({ op: "tryMod", name: "junk.zmod" }, junk).answer;
    assert.equal(refused.ok, false);
    assert.match(refused.message, /^无法读取改版包:\n/);
    assert.equal(refused.question, undefined);
    const big = core.call({ op: "checkMod", name: "big.zmod", size: 2 ** 33 }).answer;
    assert.match(big.message, /^无法读取改版包:\n文件太大: big\.zmod/);
    assert.equal(core.call({ op: "applyMod" }).answer.ok, false, "no trial waits after a refusal");
  });

  await check("mod export: the edits since the open, applied by the command line as the page saved them", () => {
    reopen();
    const nothing = core.call({ op: "makeMod" }).answer;
    assert.equal(nothing.ok, false);
    assert.match(nothing.message, /^自打开固件以来没有可记录的修改,未生成改版包。/);
    assert.equal(core.call({ op: "import", index: config, segment: false }, configData).answer.ok, true);
    assert.equal(core.call({ op: "settings", mode: 0, dwell: 3 }).answer.ok, true);
    const made = core.call({ op: "makeMod" }).answer;
    assert.equal(made.ok, true, made.message);
    assert.deepEqual(made.proposed, { title: "sample", note: "" });
    const written = core.call({ op: "writeMod", title: "标题".repeat(150), note: "说明" });
    assert.equal(written.answer.ok, true, written.answer.message);
    assert.equal(written.answer.fileName, "sample.zmod");
    assert.match(written.answer.message, /^改版包已保存:sample\.zmod\n  模块 "config": \d+ 个片段 \(按上下文定位\)\n  画面设置: 标准模式, 停留时间 3 秒/);
    fs.writeFileSync(file("page.zmod"), written.bytes);
    const shown = JSON.parse(native("mod", "show", file("page.zmod"), "--json"));
    assert.equal([...shown.title].length, 200, "the title is cut to 200 characters");
    const expected = nativeBytes(["mod", "apply", image, file("page.zmod")], file("page-applied.bin"));
    sameBytes(core.call({ op: "save" }).bytes, expected, "the page's save against its mod applied by the command line");
  });
}

// The menu texts page on an image that has texts (the PO fuzz target's image): the list, the
// PO export and a written text are `zelmor text`'s; a PO import is for the desktop tools.
async function menuTexts(core) {
  const image = path.resolve(__dirname, "../../fuzz/images/po_import/texts.bin");
  const bytes = new Uint8Array(fs.readFileSync(image));
  const reopen = () => core.call({ op: "open", name: "texts.bin", discardEdits: true }, bytes).answer;

  await check("texts: listed as `zelmor text list` lists them, exported as `zelmor text export` writes them", () => {
    reopen();
    const { answer } = core.call({ op: "texts" });
    assert.equal(answer.ok, true, answer.message);
    const lines = native("text", "list", image).trimEnd().split("\n");
    assert.deepEqual(answer.texts.map((t) => [t.offset, String(t.room), t.text].join("\t")), lines);
    const po = core.call({ op: "exportPo" });
    assert.equal(po.answer.fileName, "texts.po");
    sameBytes(po.bytes, nativeBytes(["text", "export", image], file("texts.po")), "PO export");
  });

  await check("texts: checked as typed, written as `zelmor text set` writes them, refusals named", () => {
    reopen();
    const texts = core.call({ op: "texts" }).answer.texts;
    const menu = texts.find((t) => t.text === "菜单");
    const checked = core.call({ op: "checkTexts", changes: [{ moduleOffset: menu.moduleOffset, text: "菜单菜单" }] }).answer;
    assert.equal(checked.rows[0].room, "8 / 4 字节");
    assert.equal(checked.rows[0].reasons.length, 1);
    const refused = core.call({ op: "writeTexts", changes: [{ moduleOffset: menu.moduleOffset, text: "菜单菜单" }] }).answer;
    assert.equal(refused.ok, false);
    assert.match(refused.message, /^文字未写入:\n  0x000301A0: /);
    assert.equal(refused.view.canUndo, false);
    const written = core.call({ op: "writeTexts", changes: [{ moduleOffset: menu.moduleOffset, text: "单菜" }] }).answer;
    assert.equal(written.ok, true, written.message);
    assert.equal(written.message, "已写入 1 段文字");
    assert.equal(written.view.canUndo, true);
    const expected = nativeBytes(["text", "set", image, menu.offset, "单菜"], file("text-set.bin"));
    sameBytes(core.call({ op: "save" }).bytes, expected, "saved after the text");
    assert.equal(core.call({ op: "undo" }).answer.view.status, "已撤销: 写入文字");
  });

  await check("texts: a PO import writes what `zelmor text import` writes, gettext's refusals as the command line says them", () => {
    reopen();
    assert.equal(core.call({ op: "checkPo", name: "t.po", size: 5 * 2 ** 20 }).answer.ok, false);
    // The translator fills one entry and fills another but leaves it fuzzy: only the first is written.
    let text = new TextDecoder().decode(core.call({ op: "exportPo" }).bytes);
    text = text.replace('msgid "菜单"\nmsgstr ""', 'msgid "菜单"\nmsgstr "单菜"');
    const first = text.indexOf('msgctxt "0x00000100"');
    text = text.slice(0, first) + "#, fuzzy\n" + text.slice(first).replace('msgstr ""', 'msgstr "丁一 %d"');
    fs.writeFileSync(file("filled.po"), text);
    const imported = core.call({ op: "importPo", name: "filled.po" }, new TextEncoder().encode(text)).answer;
    assert.equal(imported.ok, true, imported.message);
    assert.equal(imported.message, "已写入 1 段文字");
    const expected = nativeBytes(["text", "import", image, file("filled.po")], file("po-imported.bin"));
    sameBytes(core.call({ op: "save" }).bytes, expected, "saved after the PO import");
    // A file gettext cannot read: nothing written, the command line's reason.
    const broken = 'msgctxt "0x00000120"\nmsgid "菜单\nmsgstr "单菜"\n';
    fs.writeFileSync(file("broken.po"), broken);
    reopen();
    const refused = core.call({ op: "importPo", name: "broken.po" }, new TextEncoder().encode(broken)).answer;
    assert.equal(refused.ok, false);
    assert.equal(refused.view.canUndo, false);
    const run = spawnSync(zelmor, ["text", "import", image, file("broken.po"), "-o", file("x.bin")], { encoding: "utf8" });
    assert.equal(run.status, 1);
    assert.equal(refused.message, run.stderr.split("\n")[0].replace(/^zelmor: /, ""));  // the sanitizer's notes follow in a test build
  });
}

async function main() {
  const image = file("sample.bin");
  execFileSync(makeSample, [image]);
  const imageBytes = new Uint8Array(fs.readFileSync(image));
  const core = await newCoreClient(webDir);

  const opened = core.call({ op: "open", name: "sample.bin" }, imageBytes).answer;
  await check("open: the grid's rows are `zelmor info`'s", () => {
    assert.equal(opened.ok, true, opened.message);
    const lines = native("info", image).split("\n");
    assert.deepEqual(opened.view.columns, lines[1].split("\t"));
    const rows = opened.view.rows.map((row) => row.cells);
    assert.deepEqual(rows, lines.slice(2, 2 + rows.length).map((line) => line.split("\t")));
    assert.equal(opened.view.fileName, "sample.bin");
    assert.match(opened.view.status, /^数据校验分析完成,耗时 :/);
  });

  const count = opened.view.rows.length;
  await check("export: every module and segment as the command line exports it", () => {
    for (let i = 0; i < count; i++) {
      for (const segment of [false, true]) {
        const { answer, bytes } = core.call({ op: "export", index: i, segment });
        if (i === 0 && !segment) {
          assert.equal(answer.ok, false);
          assert.equal(answer.message, "请使用按段导出!");
          continue;
        }
        const expected = nativeBytes([segment ? "export-segment" : "export", image, String(i)], file(`x${i}${segment}`));
        assert.equal(answer.ok, true, answer.message);
        sameBytes(bytes || new Uint8Array(0), expected, `module ${i}${segment ? " segment" : ""}`);
        assert.ok(answer.fileName.length > 0);
        assert.equal(answer.message.startsWith("已导出:"), true);
      }
    }
  });

  const plain = opened.view.rows.findIndex((row) => row.cells[0] === "logo");
  const packed = opened.view.rows.findIndex((row) => row.cells[7] === "LZMA");
  const imports = [
    { what: "a plain module, shorter", index: plain, make: (data) => data.slice(0, data.length - 100).map((b) => b ^ 0x11) },
    { what: "a plain module, longer", index: plain, make: (data) => Uint8Array.from([...data, ...new Uint8Array(300).fill(7)]) },
    { what: "a packed module, changed", index: packed, make: (data) => data.map((b, i) => (i % 97 === 0 ? b ^ 0x5a : b)) },
  ];
  for (const { what, index, make } of imports) {
    await check(`import and save: ${what}`, () => {
      assert.ok(index > 0, "no such module in the sample");
      core.call({ op: "open", name: "sample.bin", discardEdits: true }, imageBytes);
      const data = core.call({ op: "export", index, segment: false }).bytes;
      const changed = make(data);
      fs.writeFileSync(file("import.bin"), changed);
      const expected = nativeBytes(["import", image, String(index), file("import.bin")], file("imported.bin"));
      const imported = core.call({ op: "import", index, segment: false }, changed).answer;
      assert.equal(imported.ok, true, imported.message);
      assert.equal(imported.view.rows[index].edited, true);
      assert.equal(imported.view.canUndo, true);
      const saved = core.call({ op: "save" });
      assert.equal(saved.answer.ok, true, saved.answer.message);
      assert.equal(saved.answer.fileName, "sample已修改.bin");
      sameBytes(saved.bytes, expected, "saved image");
    });
  }

  await check("undo and redo: the save after each is the command line's", () => {
    core.call({ op: "open", name: "sample.bin", discardEdits: true }, imageBytes);
    const segment = core.call({ op: "export", index: plain, segment: true }).bytes;
    const changed = segment.map((b, i) => (i >= 200 && i < 260 ? 0x33 : b));
    fs.writeFileSync(file("segment.bin"), changed);
    const importedImage = nativeBytes(["import-segment", image, String(plain), file("segment.bin")], file("seg-out.bin"));
    const unchangedImage = nativeBytes(["save", image], file("same.bin"));
    assert.equal(core.call({ op: "import", index: plain, segment: true }, changed).answer.ok, true);
    const undone = core.call({ op: "undo" }).answer;
    assert.equal(undone.view.status, "已撤销: 按段导入 logo");
    sameBytes(core.call({ op: "save" }).bytes, unchangedImage, "saved after undo");
    const redone = core.call({ op: "redo" }).answer;
    assert.equal(redone.view.status, "已重做: 按段导入 logo");
    sameBytes(core.call({ op: "save" }).bytes, importedImage, "saved after redo");
    const nothing = core.call({ op: "redo" }).answer;
    assert.equal(nothing.ok, false);
    assert.equal(nothing.view.status, "没有可重做的修改");
  });

  await check("refusals: the window's texts, and the open image stays", () => {
    const fresh = core.call({ op: "open", name: "sample.bin", discardEdits: true }, imageBytes).answer;
    const notImage = core.call({ op: "open", name: "notes.txt" }, new TextEncoder().encode("hello")).answer;
    assert.deepEqual(notImage, { ok: false, message: "不是固件文件: notes.txt" });
    const huge = core.call({ op: "checkSize", what: "image", name: "big.bin", size: 2 ** 31 }).answer;
    assert.equal(huge.ok, false);
    assert.match(huge.message, /^无法打开文件: 文件太大: big\.bin \(2147483648 字节\), 固件文件最多 67108864 字节$/);
    const tooBig = core.call({ op: "checkSize", what: "import", index: plain, segment: true, size: 2 ** 30 }).answer;
    assert.equal(tooBig.ok, false);
    assert.equal(core.call({ op: "view" }).answer.view.rows.length, fresh.view.rows.length);
    const pathName = core.call({ op: "open", name: "../../etc/sample.bin", discardEdits: true }, imageBytes).answer;
    assert.equal(pathName.view.fileName, "sample.bin");
  });

  await check("unsaved edits: a new open asks first", () => {
    core.call({ op: "open", name: "sample.bin", discardEdits: true }, imageBytes);
    const data = core.call({ op: "export", index: plain, segment: false }).bytes;
    assert.equal(core.call({ op: "import", index: plain, segment: false }, data.slice(0, 10).map((b) => b ^ 1)).answer.ok, true);
    const asked = core.call({ op: "open", name: "sample.bin" }, imageBytes).answer;
    assert.equal(asked.ok, false);
    assert.equal(asked.message, "当前固件有未保存的修改,是否先保存到桌面?");
    assert.deepEqual(asked.question, { yes: "保存", no: "不保存" });
  });

  await check("a damaged image: the save asks, then saves as the command line does", () => {
    // The packed module's stream broken in its middle: damage a save refuses unless told.
    const damaged = imageBytes.slice();
    const start = parseInt(opened.view.rows[packed].cells[1], 16);
    damaged.fill(0xff, start + 112 + 2000, start + 112 + 2400);
    fs.writeFileSync(file("damaged.bin"), damaged);
    core.call({ op: "open", name: "damaged.bin", discardEdits: true }, damaged);
    const asked = core.call({ op: "save" }).answer;
    assert.equal(asked.ok, false);
    assert.deepEqual(asked.question, { yes: "仍然保存", no: "不保存" });
    assert.match(asked.message, /^固件已损坏:\n.*\n\n仍然保存吗\?$/s);
    const saved = core.call({ op: "save", allowDamaged: true });
    const expected = nativeBytes(["save", file("damaged.bin"), "--allow-damaged"], file("damaged-out.bin"));
    sameBytes(saved.bytes, expected, "damaged save");
  });

  await picturesAndMods(core, image, imageBytes, opened);
  await menuTexts(core);

  fs.rmSync(work, { recursive: true, force: true });
  finish();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
