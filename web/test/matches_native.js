// The page's core under node against the native command line, step for step: the table's
// rows, every module's and segment's export, imports (plain and packed, longer and shorter),
// undo and redo, and the save are byte for byte what `zelmor` gives; refusals are the
// window's texts.
//
// usage: node web/test/matches_native.js WEB_DIR ZELMOR MAKE_SAMPLE_IMAGE
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const [webDir, zelmor, makeSample] = process.argv.slice(2);
if (!webDir || !zelmor || !makeSample) {
  console.error("usage: node matches_native.js WEB_DIR ZELMOR MAKE_SAMPLE_IMAGE");
  process.exit(2);
}
const { makeCoreClient } = require(path.resolve(webDir, "core_client.js"));
const createZelmorCore = require(path.resolve(webDir, "zelmor-core.js"));

const work = fs.mkdtempSync(path.join(os.tmpdir(), "zelmor-web-"));
const file = (name) => path.join(work, name);
const native = (...args) => execFileSync(zelmor, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
const nativeBytes = (args, out) => {
  native(...args, "-o", out);
  return new Uint8Array(fs.readFileSync(out));
};

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push(`ok   ${name}`);
  } catch (error) {
    results.push(`FAIL ${name}\n${error.stack || error}`);
  }
}

function sameBytes(actual, expected, what) {
  assert.ok(actual, `${what}: no bytes`);
  assert.equal(actual.length, expected.length, `${what}: ${actual.length} bytes, the command line's ${expected.length}`);
  const first = actual.findIndex((b, i) => b !== expected[i]);
  assert.equal(first, -1, `${what}: first difference at byte ${first}`);
}

async function newClient() {
  return makeCoreClient(await createZelmorCore({ print: () => {}, printErr: () => {} }));
}

async function main() {
  const image = file("sample.bin");
  execFileSync(makeSample, [image]);
  const imageBytes = new Uint8Array(fs.readFileSync(image));
  const core = await newClient();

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

  fs.rmSync(work, { recursive: true, force: true });
  console.log(results.join("\n"));
  if (results.some((line) => line.startsWith("FAIL"))) process.exit(1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
