// The page in Debian's Chromium, headless, from a server on 127.0.0.1: it opens the sample
// image, shows the table `zelmor info` shows, imports a module, undoes and redoes, saves,
// and the downloaded bytes are the command line's for the same steps; a file that is no
// image ends with a message, not a dead tab. Every request the browser makes outside the
// server fails the test (and is aborted): the page sends nothing anywhere.
//
// usage: node web/test/page_in_browser.js WEB_DIR ZELMOR MAKE_SAMPLE_IMAGE
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");
const { serve } = require("../serve.js");

const [webDir, zelmor, makeSample] = process.argv.slice(2);
if (!webDir || !zelmor || !makeSample) {
  console.error("usage: node page_in_browser.js WEB_DIR ZELMOR MAKE_SAMPLE_IMAGE");
  process.exit(2);
}
const kChromium = process.env.ZELMOR_CHROMIUM || "/usr/bin/chromium";
const kStepMs = 60000;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "zelmor-page-"));
const file = (name) => path.join(work, name);
const native = (...args) => execFileSync(zelmor, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });

// A PNG picture (RGB, 8 bits, no filter) with edges and gradients.
function testPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = y * (width * 3 + 1) + 1 + 3 * x;
      raw[at] = ((x ^ y) & 8) ? 230 : 20;
      raw[at + 1] = (y * 255) / height;
      raw[at + 2] = (x * 255) / width;
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
    chunk("IDAT", require("node:zlib").deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

async function main() {
  const image = file("sample.bin");
  execFileSync(makeSample, [image]);
  const server = await serve(webDir, 0);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const downloads = file("downloads");
  fs.mkdirSync(downloads);
  const outside = [];
  const seen = [];  // the server's paths the browser asked for

  const asRoot = process.getuid && process.getuid() === 0;
  const browser = await puppeteer.launch({
    executablePath: kChromium,
    headless: true,
    userDataDir: file("profile"),
    args: [
      "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-extensions",
      // Without a sandbox (root cannot have one) every request outside the server is aborted below.
      ...(asRoot ? ["--no-sandbox"] : []),
    ],
  });
  let failed = false;
  try {
    // Requests are watched for the whole browser, the worker's included.
    const session = await browser.target().createCDPSession();
    await session.send("Fetch.enable", { patterns: [{ urlPattern: "*" }] });
    session.on("Fetch.requestPaused", ({ requestId, request }) => {
      if (request.url.startsWith(origin + "/")) {
        seen.push(new URL(request.url).pathname);
        session.send("Fetch.continueRequest", { requestId }).catch(() => {});
      } else {
        if (!request.url.startsWith("blob:") && !request.url.startsWith("data:")) outside.push(request.url);
        session.send("Fetch.failRequest", { requestId, errorReason: "BlockedByClient" }).catch(() => {});
      }
    });
    await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });
    const finished = new Map();
    const named = new Map();
    session.on("Browser.downloadWillBegin", ({ guid, suggestedFilename }) => named.set(guid, suggestedFilename));
    session.on("Browser.downloadProgress", ({ guid, state }) => {
      if (state === "completed" || state === "canceled") finished.set(guid, state);
    });
    const nextDownload = async (action) => {
      const before = new Set(named.keys());
      await action();
      const deadline = Date.now() + kStepMs;
      for (;;) {
        const guid = [...named.keys()].find((g) => !before.has(g) && finished.has(g));
        if (guid) {
          assert.equal(finished.get(guid), "completed");
          const name = named.get(guid);
          // Chromium saves under the guid or the suggested name, by version.
          const saved = [guid, name].map((n) => path.join(downloads, n)).find((p) => fs.existsSync(p));
          return { name, bytes: new Uint8Array(fs.readFileSync(saved)) };
        }
        if (Date.now() > deadline) throw new Error("no download");
        await new Promise((r) => setTimeout(r, 50));
      }
    };

    const page = await browser.newPage();
    page.setDefaultTimeout(kStepMs);
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(String(error)));
    if (process.env.ZELMOR_PAGE_DEBUG) page.on("console", (m) => console.log("console:", m.text()));
    await page.goto(origin + "/", { waitUntil: "load" });
    const idle = () => page.waitForFunction(() => document.body.getAttribute("aria-busy") === "false");
    const message = async () => {
      await page.waitForSelector("#message-box[open]");
      const text = await page.$eval("#message", (m) => m.textContent);
      return text;
    };
    const answer = async (button) => {
      await page.click(button);
      await page.waitForFunction(() => !document.querySelector("#message-box").open);
      await idle();
    };

    // The sample opens; its table is `zelmor info`'s.
    await (await page.$("#image-file")).uploadFile(image);
    await page.waitForSelector("#modules tbody tr");
    await idle();
    const table = await page.$$eval("#modules tr", (rows) =>
      rows.map((row) => [...row.children].map((cell) => cell.textContent)));
    const lines = native("info", image).split("\n");
    assert.deepEqual(table, lines.slice(1, table.length + 1).map((line) => line.split("\t")));
    assert.match(await page.$eval("#status", (s) => s.textContent), /^数据校验分析完成,耗时 :/);

    // An import into the logo module (a row click selects it), as `zelmor import` makes it.
    const logo = table.findIndex((cells) => cells[0] === "logo") - 1;
    await page.click(`#modules tbody tr:nth-child(${logo + 1})`);
    const exported = await nextDownload(() => page.click("#export-module"));
    assert.match(await message(), /^已导出:logo到桌面上,请查看!/);
    await answer("#confirm");
    assert.deepEqual(exported.bytes, new Uint8Array(fs.readFileSync((native("export", image, "logo", "-o", file("logo.bin")), file("logo.bin")))));
    const changed = exported.bytes.map((b, i) => (i < 64 ? 0x20 : b));
    fs.writeFileSync(file("logo-changed.bin"), changed);
    await (await page.$("#module-file")).uploadFile(file("logo-changed.bin"));
    await page.click("#import-module");
    assert.equal(await message(), "已导入到:logo");
    await answer("#confirm");
    assert.equal(await page.$eval(`#modules tbody tr:nth-child(${logo + 1})`, (r) => r.classList.contains("edited")), true);

    // Undo, redo, save: the download is the command line's import.
    await page.click("#undo");
    await idle();
    assert.equal(await page.$eval("#status", (s) => s.textContent), "已撤销: 导入数据 logo");
    await page.click("#redo");
    await idle();
    assert.equal(await page.$eval("#status", (s) => s.textContent), "已重做: 导入数据 logo");
    const saved = await nextDownload(() => page.click("#save"));
    assert.equal(await message(), "文件已修改保存在桌面上!");
    await answer("#confirm");
    assert.equal(saved.name, "sample已修改.bin");
    native("import", image, "logo", file("logo-changed.bin"), "-o", file("expected.bin"));
    assert.deepEqual(saved.bytes, new Uint8Array(fs.readFileSync(file("expected.bin"))));

    // ---- font pages: begin ----
    // The font tab: the library picture, the preview line's missing characters as `zelmor font
    // missing` counts them; before a font file is picked the page says to pick one, after it
    // the line is drawn with it; the generator's small library is `zelmor font generate`'s.
    {
      const { spawnSync } = require("node:child_process");
      const fontFile = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
      const edited = file("expected.bin");
      await page.click("#pages [data-page='font']");
      await idle();
      assert.deepEqual(await page.$eval("#library-picture", (c) => [c.width, c.height]), [561, 233]);
      const text = "CCTV-1 综合";
      await page.type("#preview-text", text);
      await idle();
      const noFont = await page.$eval("#preview-missing", (m) => [m.textContent, m.classList.contains("warn")]);
      assert.match(noFont[0], /字体文件/);
      assert.equal(noFont[1], true);
      await (await page.$("#font-file")).uploadFile(fontFile);
      await page.click("#preview-pick-font");
      await page.waitForFunction(() => document.querySelector("#preview-font-name").textContent !== "");
      await idle();
      assert.equal(await page.$eval("#preview-font-name", (o) => o.textContent), "wqy-zenhei.ttc");
      // `font missing` exits 1 when characters are missing: then the line is red.
      const missing = spawnSync(zelmor, ["font", "missing", edited, text], { encoding: "utf8" });
      assert.deepEqual(await page.$eval("#preview-missing", (m) => [m.textContent, m.classList.contains("warn")]),
        [missing.stdout.split("\n")[1], missing.status === 1]);
      native("font", "render", edited, text, "--font-file", fontFile, "-o", file("line.png"));
      const png = fs.readFileSync(file("line.png"));
      assert.deepEqual(await page.$eval("#preview-picture", (c) => [c.width, c.height]), [png.readUInt32BE(16), png.readUInt32BE(20)]);

      // Ctrl+Z in the text box is the box's own undo, not the image's.
      const status = await page.$eval("#status", (s) => s.textContent);
      await page.focus("#preview-text");
      await page.keyboard.down("Control");
      await page.keyboard.press("z");
      await page.keyboard.up("Control");
      await idle();
      assert.equal(await page.$eval("#status", (s) => s.textContent), status);
      assert.equal(await page.$eval("#undo", (b) => b.disabled), false);

      await page.click("#pages [data-page='generator']");
      await idle();
      assert.match(await page.$eval("#drawing-face", (p) => p.textContent), /^绘制字体:\n\S/);
      const memo = await page.$eval("#memo", (m) => m.value);
      fs.writeFileSync(file("memo.txt"), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(memo, "utf16le")]));
      const small = await nextDownload(() => page.click("#generate-small"));
      await idle();
      native("font", "generate", "--text", file("memo.txt"), "--font-file", fontFile, "-o", file("small.bin"));
      assert.deepEqual(small.bytes, new Uint8Array(fs.readFileSync(file("small.bin"))));
      assert.match(small.name, /字体小字库$/);
      await page.click("#pages [data-page='modules']");
      await idle();
    }
    // ---- font pages: end ----

    // The picture page: the core decodes the picked PNG and fits it; the settings are an
    // edit; the save is the command line's picture import and settings.
    // (The logo module holds the boot picture: the sample is opened again, as it was.)
    await (await page.$("#image-file")).uploadFile(image);
    await page.waitForFunction(() => document.querySelector("#undo").disabled);
    await idle();
    await page.click("#pages [data-page='picture']");
    await page.waitForSelector("#picture-view:not([hidden])");
    await idle();
    assert.match(await page.$eval("#picture-size", (e) => e.textContent), /^画面大小: 720x576$/);
    assert.match(await page.$eval("#status-picture", (e) => e.textContent), /^画面像素: 720x576, 占用空间: \d+ 字节$/);
    await page.click("#tv-aspect");
    await idle();
    const tvNote = await page.$eval("#status-picture", (e) => e.textContent);
    assert.ok(tvNote.length > 0 && !tvNote.startsWith("画面像素"), tvNote);
    await page.click("#tv-aspect");
    await idle();
    fs.writeFileSync(file("picture.png"), testPng(160, 120));
    await page.$eval("#picture-width", (e) => { e.value = "352"; });
    await page.$eval("#picture-height", (e) => { e.value = "288"; });
    await (await page.$("#picture-file")).uploadFile(file("picture.png"));
    await page.click("#import-picture");
    await page.waitForFunction(() => document.querySelector("#status-picture").textContent.startsWith("画面替换完成"));
    await idle();
    assert.match(await page.$eval("#picture-quality", (e) => e.textContent), /^画质 [\d.]+ dB, \d+ \/ \d+ 字节$/);
    await page.select("#picture-dwell", "7");
    await idle();
    await page.click("#pages [data-page='modules']");
    const pictured = await nextDownload(() => page.click("#save"));
    assert.equal(await message(), "文件已修改保存在桌面上!");
    await answer("#confirm");
    native("picture", "import", image, file("picture.png"), "--size", "352x288", "-o", file("pictured.bin"));
    native("settings", file("pictured.bin"), "--dwell", "7", "-o", file("pictured-settings.bin"));
    assert.deepEqual(pictured.bytes, new Uint8Array(fs.readFileSync(file("pictured-settings.bin"))));

    // A mod made by the command line, applied after its entries are shown; the save is
    // `zelmor mod apply`'s.
    native("mod", "create", image, file("pictured-settings.bin"), "-o", file("made.zmod"), "--title", "浏览器测试");
    await (await page.$("#image-file")).uploadFile(image);
    await page.waitForFunction(() => document.querySelector("#undo").disabled);
    await idle();
    await (await page.$("#mod-file")).uploadFile(file("made.zmod"));
    await page.click("#apply-mod");
    assert.match(await message(), /^改版包: 浏览器测试\n\n将应用以下修改:\n/);
    assert.equal(await page.$eval("#confirm", (b) => b.textContent), "应用");
    // The answer's message box follows the question's at once.
    await page.click("#confirm");
    await page.waitForFunction(() => document.querySelector("#message").textContent === "已应用改版包:made.zmod");
    await answer("#confirm");
    const modded = await nextDownload(() => page.click("#save"));
    await message();
    await answer("#confirm");
    native("mod", "apply", image, file("made.zmod"), "-o", file("mod-applied.bin"));
    assert.deepEqual(modded.bytes, new Uint8Array(fs.readFileSync(file("mod-applied.bin"))));

    // The core aborts (a trap, as when it runs out of its memory): the page starts it again,
    // opens the image again from its bytes and says the unsaved edits are gone.
    await page.click("#pages [data-page='modules']");
    await page.click(`#modules tbody tr:nth-child(${logo + 1})`);
    await (await page.$("#module-file")).uploadFile(file("logo-changed.bin"));
    await page.click("#import-module");
    await message();
    await answer("#confirm");
    const [coreWorker] = page.workers();
    await coreWorker.evaluate(() => {
      client.call = () => { throw new WebAssembly.RuntimeError("unreachable"); };
    });
    await page.click("#undo");
    assert.equal(await message(), "处理时内核意外终止,已重新打开固件,未保存的修改已丢失");
    await answer("#confirm");
    assert.equal(await page.$eval(`#modules tbody tr:nth-child(${logo + 1})`, (r) => r.classList.contains("edited")), false);
    assert.equal(await page.$eval("#undo", (b) => b.disabled), true);
    assert.equal(await page.$$eval("#modules tbody tr", (rows) => rows.length), table.length - 1);
    const afterRestart = await nextDownload(() => page.click("#export-module"));
    await message();
    await answer("#confirm");
    assert.deepEqual(afterRestart.bytes, exported.bytes, "the restarted core serves the image it opened again");

    // The menu texts of an image that has them: the table is `zelmor text list`'s; a typed text
    // is checked as it is typed and written as `zelmor text set` writes it.
    const textsImage = path.resolve(__dirname, "../../fuzz/images/po_import/texts.bin");
    await (await page.$("#image-file")).uploadFile(textsImage);
    await page.waitForFunction(() => document.querySelector("#file-name").textContent === "texts.bin");
    await idle();
    await page.click("#pages [data-page='texts']");
    await page.waitForSelector("#texts tbody tr");
    await idle();
    const textRows = await page.$$eval("#texts tbody tr", (rows) =>
      rows.map((row) => [...row.children].slice(0, 3).map((cell) => cell.textContent).join("\t")));
    assert.deepEqual(textRows, native("text", "list", textsImage).trimEnd().split("\n"));
    const menuRow = textRows.findIndex((line) => line.endsWith("\t菜单")) + 1;
    await page.type(`#texts tbody tr:nth-child(${menuRow}) input`, "单菜");
    await page.waitForFunction((n) => document.querySelector(`#texts tbody tr:nth-child(${n}) .text-state`).textContent.startsWith("4 / 4"), {}, menuRow);
    await page.click("#write-texts");
    assert.equal(await message(), "已写入 1 段文字");
    await answer("#confirm");
    // "补字" here: 64 of the library's entries lie outside GB2312, which no import rebuilds; said
    // before anything is asked.
    await page.click("#missing-glyphs");
    assert.match(await message(), /有 64 个字不在 GB2312 中或重复/);
    await answer("#confirm");
    await page.click("#pages [data-page='modules']");
    const textSaved = await nextDownload(() => page.click("#save"));
    await message();
    await answer("#confirm");
    native("text", "set", textsImage, textRows[menuRow - 1].split("\t")[0], "单菜", "-o", file("text-set.bin"));
    assert.deepEqual(textSaved.bytes, new Uint8Array(fs.readFileSync(file("text-set.bin"))));

    // A translator's PO file picked on the texts page: written as `zelmor text import` writes it.
    native("text", "export", file("text-set.bin"), "-o", file("browser.po"));
    const po = fs.readFileSync(file("browser.po"), "utf8").replace('msgid "上下 %-8s: %%"\nmsgstr ""', 'msgid "上下 %-8s: %%"\nmsgstr "下上 %-8s: %%"');
    fs.writeFileSync(file("browser.po"), po);
    await page.click("#pages [data-page='texts']");
    await (await page.$("#po-file")).uploadFile(file("browser.po"));
    await page.click("#import-po");
    assert.equal(await message(), "已写入 1 段文字");
    await answer("#confirm");
    await page.click("#pages [data-page='modules']");
    const poSaved = await nextDownload(() => page.click("#save"));
    await message();
    await answer("#confirm");
    native("text", "import", file("text-set.bin"), file("browser.po"), "-o", file("po-set.bin"));
    assert.deepEqual(poSaved.bytes, new Uint8Array(fs.readFileSync(file("po-set.bin"))));

    // A file that is no image: a message, and the page goes on with the image it had.
    const rowsBefore = await page.$$eval("#modules tbody tr", (rows) => rows.length);
    fs.writeFileSync(file("hostile.bin"), Buffer.alloc(4096, 0xff));
    await (await page.$("#image-file")).uploadFile(file("hostile.bin"));
    assert.equal(await message(), "不是固件文件: hostile.bin");
    await answer("#confirm");
    assert.equal(await page.$$eval("#modules tbody tr", (rows) => rows.length), rowsBefore);

    assert.deepEqual(pageErrors, []);
    assert.deepEqual(outside, [], "requests outside the server");
    // The watch sees the worker's requests too: its scripts were asked for through it.
    for (const script of ["/worker.js", "/zelmor-core.js", "/core_client.js"]) assert.ok(seen.includes(script), script);
    console.log("ok   the page in Chromium: open, table, export, import, undo, redo, save, picture import and settings, " +
      "a mod applied, the core restarted after an abort, menu texts, a PO import and 补字, a file that is no image");
  } catch (error) {
    failed = true;
    console.error(`FAIL the page in Chromium\n${error.stack || error}`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
