// A static server for the page on 127.0.0.1 only: the page's folder, nothing above it, with
// the page's Content-Security-Policy also sent as a header (it covers the worker, which the
// page's <meta> does not).
//
// usage: node web/serve.js DIR [PORT]     (as a module: serve(dir, port) -> Promise<server>)
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
};
const kPolicy =
  "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; style-src 'self'; " +
  "img-src 'self' blob: data:; connect-src 'none'; form-action 'none'; base-uri 'none'; frame-ancestors 'none'";

function serve(dir, port = 0) {
  const root = fs.realpathSync(dir);
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const name = url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname).replace(/^\/+/, "");
    const file = path.resolve(root, name);
    const type = kTypes[path.extname(file)];
    if (request.method !== "GET" || !file.startsWith(root + path.sep) || !type || !fs.existsSync(file)) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
      return;
    }
    response.writeHead(200, {
      "Content-Type": type,
      "Content-Security-Policy": kPolicy,
      "X-Content-Type-Options": "nosniff",
      "Cache-Control": "no-store",
    });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(port, "127.0.0.1", () => resolve(server)));
}

if (require.main === module) {
  const [dir, port] = process.argv.slice(2);
  if (!dir) {
    console.error("usage: node web/serve.js DIR [PORT]");
    process.exit(2);
  }
  serve(dir, Number(port || 8000)).then((server) => {
    console.log(`the page: http://127.0.0.1:${server.address().port}/  (Ctrl+C stops)`);
  });
}

module.exports = { serve };
