// The menu texts page "菜单文字": the main code's texts as the core finds them, a new text
// typed in each row's last cell (its bytes against the room and every refusal shown as the
// user types), the changed rows written as one edit, and the texts as a PO file for
// translators' tools, and a PO file's translated entries written (gettext's own reader, built
// into the core from Debian's source package).
// "补字" adds the characters the texts and the typed texts use that the library lacks, drawn
// with the font file picked on the font page and the generator's settings.
"use strict";

const texts = { filledRevision: null, rows: [] };

function changedRows() {
  return texts.rows
    .filter(({ input, text }) => input.value !== "" && input.value !== text)
    .map(({ input, moduleOffset }) => ({ moduleOffset, text: input.value }));
}

// A text typed in a row stays through a refill unless the row now holds it (it was written).
async function fillTexts() {
  if (!shownView) return;
  const typed = new Map(texts.rows.filter(({ input }) => input.value !== "").map(({ input, moduleOffset }) => [moduleOffset, input.value]));
  const { answer } = await ask({ op: "texts" });
  texts.filledRevision = shownView.revision;
  const body = $("#texts tbody");
  texts.rows = [];
  if (!answer.ok) {
    body.replaceChildren();
    $("#texts-note").textContent = answer.message || "";
    return;
  }
  $("#texts-note").textContent = "";
  body.replaceChildren(...answer.texts.map((row) => {
    const tr = document.createElement("tr");
    for (const value of [row.offset, String(row.room), row.text]) {
      const td = document.createElement("td");
      td.textContent = value;
      tr.append(td);
    }
    const cell = document.createElement("td");
    const input = document.createElement("input");
    input.setAttribute("aria-label", `新文字 ${row.offset}`);
    const state = document.createElement("span");
    state.className = "text-state";
    cell.append(input, state);
    tr.append(cell);
    texts.rows.push({ input, state, moduleOffset: row.moduleOffset, text: row.text });
    input.addEventListener("input", () => checkRow(texts.rows.find((r) => r.input === input)));
    return tr;
  }));
  for (const row of texts.rows) {
    const value = typed.get(row.moduleOffset);
    if (value === undefined || value === row.text) continue;
    row.input.value = value;
    checkRow(row);
  }
}

// The core checks the typed text against the one it replaces.
async function checkRow(row) {
  if (row.input.value === "" || row.input.value === row.text) {
    row.state.textContent = "";
    row.state.classList.remove("warn");
    return;
  }
  const { answer } = await ask({ op: "checkTexts", changes: [{ moduleOffset: row.moduleOffset, text: row.input.value }] });
  if (!answer.ok || !answer.rows) return;
  const [checked] = answer.rows;
  row.state.textContent = [checked.room, ...checked.reasons].filter(Boolean).join("  ");
  row.state.classList.toggle("warn", checked.reasons.length > 0);
}

async function writeTexts() {
  const { answer } = await ask({ op: "writeTexts", changes: changedRows() });
  await settle(answer);
  if (answer.ok) await fillTexts();
}

async function exportPo() {
  const { answer, bytes } = await ask({ op: "exportPo" });
  if (answer.ok && bytes) download(bytes, answer.fileName);
  else await settle(answer);
}

async function importPo(file) {
  const bytes = await readPicked(file, { op: "checkPo", name: file.name, size: file.size });
  if (!bytes) return;
  const { answer } = await ask({ op: "importPo", name: file.name }, bytes);
  await settle(answer);
  if (answer.ok) await fillTexts();
}

async function addMissingGlyphs() {
  const request = { op: "addMissingGlyphs", typed: changedRows().map(({ text }) => text) };
  const { answer } = await ask(request);
  if (!answer.question) return answer.restarted ? undefined : settle(answer);
  if ((await dialogAnswer(answer.message, answer.question)) !== "yes") return;
  const raster = typeof window.generatorRaster === "function" ? window.generatorRaster() : {};
  const done = (await ask({ ...request, ...raster, confirmed: true, revision: answer.view.revision })).answer;
  await settle(done);
  if (done.ok) await fillTexts();
}

pageListeners.set("texts", () => {
  if (shownView && texts.filledRevision !== shownView.revision) fillTexts();
});
viewListeners.push((view) => {
  if (texts.filledRevision === null || texts.filledRevision === view.revision) return;
  if (shownPage() === "texts" && document.body.getAttribute("aria-busy") !== "true") fillTexts();
  else texts.filledRevision = null;
});
$("#write-texts").addEventListener("click", whenIdle(writeTexts));
$("#export-po").addEventListener("click", whenIdle(exportPo));
$("#missing-glyphs").addEventListener("click", whenIdle(addMissingGlyphs));
pickerButton($("#import-po"), $("#po-file"), importPo);
