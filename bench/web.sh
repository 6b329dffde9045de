#!/usr/bin/env bash
# The page's core (WebAssembly under node, through the page's own binding layer) against the
# native command line on the same 16 MiB image: reading the file, walking the chain and
# checking every CRC (the page's open) against `zelmor info`, best of fifteen each, in turns;
# and the sizes the browser loads, gzipped. ZELMOR_WEB names the page's folder (build/web).
source "$(dirname "$0")/lib.sh"
need_programs zelmor
need_commands node gzip
web=${ZELMOR_WEB:-build/web}
[ -f "$web/zelmor-core.js" ] || { echo "$bench: $web/zelmor-core.js is missing: run make web" >&2; exit 1; }
big_image "$work/big.bin"

node - "$web" "$zelmor" "$work/big.bin" <<'JS'
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const zlib = require("node:zlib");
const [web, zelmor, image] = process.argv.slice(2);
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
  console.log("picture fit: not in the page yet");
})().catch((e) => { console.error(e); process.exit(1); });
JS
