// The one binding to the core: a request (an object, sent as JSON text) with the bytes it
// carries, answered by the core's JSON and the bytes it gives. Used by the page's worker and
// by the tests under node; nothing here decides anything the core decides.
"use strict";

function makeCoreClient(core) {
  function call(request, bytes) {
    const text = JSON.stringify(request);
    const textSize = core.lengthBytesUTF8(text) + 1;
    const requestAt = core._malloc(textSize);
    let inputAt = 0;
    try {
      core.stringToUTF8(text, requestAt, textSize);
      const size = bytes ? bytes.length : 0;
      if (size > 0) {
        inputAt = core._malloc(size);
        core.HEAPU8.set(bytes, inputAt);
      }
      const answer = JSON.parse(core.UTF8ToString(core._zelmor_call(requestAt, inputAt, size)));
      const outputSize = core._zelmor_output_size();
      const outputAt = core._zelmor_output_data();
      const output = outputSize > 0 ? core.HEAPU8.slice(outputAt, outputAt + outputSize) : null;
      return { answer, bytes: output };
    } finally {
      core._free(requestAt);
      if (inputAt) core._free(inputAt);
    }
  }
  return { call };
}

if (typeof module !== "undefined" && module.exports) module.exports = { makeCoreClient };
