#!/usr/bin/env bash
# The page's core (WebAssembly under node, through the page's own binding layer) against the
# native command line on the same 16 MiB image: reading the file, walking the chain and
# checking every CRC (the page's open) against `zelmor info`, best of fifteen each, in turns;
# the boot picture import (decode, fit, the save) on the sample image against `zelmor picture
# import`, best of three each, with the saved bytes compared; and the sizes the browser loads,
# gzipped. ZELMOR_WEB names the page's folder (build/web).
source "$(dirname "$0")/lib.sh"
need_programs zelmor
need_commands node gzip
web=${ZELMOR_WEB:-build/web}
[ -f "$web/zelmor-core.js" ] || { echo "$bench: $web/zelmor-core.js is missing: run make web" >&2; exit 1; }
big_image "$work/big.bin"
sample_image "$work/sample.bin"
# A photo when the machine has opencv-doc's examples (picture_fit.sh installs them), else a
# drawn picture.
picture=/usr/share/doc/opencv-doc/examples/data/baboon.jpg
if [ ! -f "$picture" ]; then
    picture="$work/drawn.bmp"
    python3 - "$picture" <<'PY'
import struct, sys
w, h = 640, 480
row = (w * 3 + 3) & ~3
data = bytearray()
for y in range(h):
    line = bytearray()
    for x in range(w):
        line += bytes(((x * 7 + y * 3) & 255, (x ^ y) & 255, (y * 255 // h)))
    data += line + bytes(row - len(line))
header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + data)
PY
fi

node - "$web" "$zelmor" "$work/big.bin" "$work/sample.bin" "$picture" "$work" <<'JS'
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const [web, zelmor, image, sample, picture, work] = process.argv.slice(2);
const { makeCoreClient } = require(path.resolve(web, "core_client.js"));
const createZelmorCore = require(path.resolve(web, "zelmor-core.js"));
(async () => {
  let t = process.hrtime.bigint();
  const core = makeCoreClient(await createZelmorCore({ print: () => {}, printErr: () => {} }));
  const startMs = Number(process.hrtime.bigint() - t) / 1e6;
  const best = { page: Infinity, native: Infinity };
  for (let i = 0; i < 15; i++) {
    t = process.hrtime.bigint();
    const bytes = fs.readFileSync(image);
    const { answer } = core.call({ op: "open", name: "big.bin", discardEdits: true }, bytes);
    if (!answer.ok) throw new Error(answer.message);
    best.page = Math.min(best.page, Number(process.hrtime.bigint() - t) / 1e9);
    t = process.hrtime.bigint();
    execFileSync(zelmor, ["info", image], { stdio: "ignore" });
    best.native = Math.min(best.native, Number(process.hrtime.bigint() - t) / 1e9);
  }
  console.log(`open 16 MiB: page's core ${best.page.toFixed(4)} s, zelmor info ${best.native.toFixed(4)} s, ` +
              `ratio ${(best.page / best.native).toFixed(2)}x (the core's start once: ${startMs.toFixed(0)} ms)`);
  const script = fs.readFileSync(path.join(web, "zelmor-core.js"), "utf8");
  const embedded = /base64,([A-Za-z0-9+/=]+)/.exec(script);
  const wasm = embedded ? Buffer.from(embedded[1], "base64") : Buffer.alloc(0);
  const gz = (b) => zlib.gzipSync(b, { level: 9 }).length;
  const files = fs.readdirSync(web).filter((f) => /\.(html|js|css)$/.test(f));
  const page = files.reduce((sum, f) => sum + gz(fs.readFileSync(path.join(web, f))), 0);
  const kib = (n) => (n / 1024).toFixed(0) + " KiB";
  console.log(`sizes: the core's .wasm ${kib(wasm.length)} (gzipped ${kib(gz(wasm))}); ` +
              `the whole page, ${files.length} files, gzipped ${kib(page)}`);
  const sampleBytes = fs.readFileSync(sample);
  const pictureBytes = fs.readFileSync(picture);
  const fit = { page: Infinity, native: Infinity };
  let saved = null;
  for (let i = 0; i < 3; i++) {
    core.call({ op: "open", name: "sample.bin", discardEdits: true }, sampleBytes);
    t = process.hrtime.bigint();
    const { answer } = core.call({ op: "importPicture", width: "720", height: "576", name: path.basename(picture) }, pictureBytes);
    if (!answer.ok) throw new Error(answer.message);
    saved = core.call({ op: "save" }).bytes;
    fit.page = Math.min(fit.page, Number(process.hrtime.bigint() - t) / 1e9);
    t = process.hrtime.bigint();
    execFileSync(zelmor, ["picture", "import", sample, picture, "--size", "720x576", "-o", path.join(work, "fitted.bin")], { stdio: "ignore" });
    fit.native = Math.min(fit.native, Number(process.hrtime.bigint() - t) / 1e9);
  }
  const same = Buffer.compare(Buffer.from(saved), fs.readFileSync(path.join(work, "fitted.bin"))) === 0;
  console.log(`picture import 720x576 (${path.basename(picture)}): page's core ${fit.page.toFixed(3)} s, ` +
              `zelmor picture import ${fit.native.toFixed(3)} s, ratio ${(fit.page / fit.native).toFixed(2)}x, ` +
              `saved bytes ${same ? "identical" : "DIFFERENT"}`);
  if (!same) process.exit(1);
})().catch((e) => { console.error(e); process.exit(1); });
JS
