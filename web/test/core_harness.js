// What the tests that drive the page's core under node share: a core started from the built
// page (its own binding layer), named checks that run on after a failure, and the summary.
"use strict";
const path = require("node:path");

async function newCoreClient(webDir) {
  const { makeCoreClient } = require(path.resolve(webDir, "core_client.js"));
  const createZelmorCore = require(path.resolve(webDir, "zelmor-core.js"));
  return makeCoreClient(await createZelmorCore({ print: () => {}, printErr: () => {} }));
}

function makeChecks() {
  const results = [];
  async function check(name, body) {
    try {
      await body();
      results.push(`ok   ${name}`);
    } catch (error) {
      results.push(`FAIL ${name}\n${error.stack || error}`);
    }
  }
  // Prints every check's line; exits 1 when one failed.
  function finish() {
    console.log(results.join("\n"));
    if (results.some((line) => line.startsWith("FAIL"))) process.exit(1);
  }
  return { check, finish };
}

module.exports = { newCoreClient, makeChecks };
