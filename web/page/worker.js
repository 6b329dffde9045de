// The core runs here, off the page's thread: one request at a time, in order. When the core
// aborts (out of its fixed memory, a trap), the worker says so and the page starts another.
"use strict";
importScripts("zelmor-core.js", "core_client.js");

let client = null;
const ready = createZelmorCore({
  print: () => {},
  printErr: () => {},
}).then((core) => {
  client = makeCoreClient(core);
});

self.onmessage = async (event) => {
  const { id, request, bytes } = event.data;
  try {
    await ready;
    const { answer, bytes: output } = client.call(request, bytes ? new Uint8Array(bytes) : null);
    const transfer = output ? [output.buffer] : [];
    self.postMessage({ id, answer, bytes: output ? output.buffer : null }, transfer);
  } catch (error) {
    self.postMessage({ id, aborted: String(error && error.message ? error.message : error) });
  }
};
