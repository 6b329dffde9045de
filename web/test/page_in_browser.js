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

    // A file that is no image: a message, and the page goes on.
    fs.writeFileSync(file("hostile.bin"), Buffer.alloc(4096, 0xff));
    await (await page.$("#image-file")).uploadFile(file("hostile.bin"));
    assert.equal(await message(), "不是固件文件: hostile.bin");
    await answer("#confirm");
    assert.equal(await page.$$eval("#modules tbody tr", (rows) => rows.length), table.length - 1);

    assert.deepEqual(pageErrors, []);
    assert.deepEqual(outside, [], "requests outside the server");
    // The watch sees the worker's requests too: its scripts were asked for through it.
    for (const script of ["/worker.js", "/zelmor-core.js", "/core_client.js"]) assert.ok(seen.includes(script), script);
    console.log("ok   the page in Chromium: open, table, export, import, undo, redo, save, a file that is no image");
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
