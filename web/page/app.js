// The page: it shows what the core answers and sends the user's steps to it. The core runs
// in a worker (worker.js); every text, name and rule comes from the core's answers. Texts of
// strangers (module names, messages naming them) go into the page as text only.
"use strict";

// The page's own words: what only the page does (a worker to restart, a font to pick).
const kCoreRestarted = "处理时内核意外终止,已重新打开固件,未保存的修改已丢失";
const kSelectModuleFirst = "请先选择一个模块";

const $ = (selector) => document.querySelector(selector);

let worker = null;
let nextId = 1;
const pending = new Map();
let opened = null;  // {name, bytes}: the file the open image came from, to open it again after a restart
let selected = -1;  // the selected module's index
let busyCount = 0;
let shownView = null;  // the view last shown
// The other pages' scripts follow every view shown (an edit, an undo, a new image), and a
// page is filled when its tab is first shown, as the window fills its pages.
const viewListeners = [];
const pageListeners = new Map();  // page name -> called when its tab is shown

function startWorker() {
  worker = new Worker("worker.js");
  worker.onmessage = (event) => {
    const { id } = event.data;
    const waiting = pending.get(id);
    pending.delete(id);
    if (waiting) waiting(event.data);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    for (const [id, waiting] of pending) waiting({ id, aborted: String(event.message) });
    pending.clear();
  };
}

function setBusy(change) {
  busyCount += change;
  document.body.setAttribute("aria-busy", busyCount > 0 ? "true" : "false");
  for (const button of document.querySelectorAll("button, #open-file")) {
    if (button.closest("#message-box")) continue;
    button.toggleAttribute("data-busy", busyCount > 0);
  }
}

// One request to the core; after an abort the worker is started again, the image opened
// again from the bytes it was opened from, and the user told that unsaved edits are gone.
async function ask(request, bytes) {
  setBusy(+1);
  try {
    const reply = await new Promise((resolve) => {
      const id = nextId++;
      pending.set(id, resolve);
      const copy = bytes ? bytes.slice().buffer : null;
      worker.postMessage({ id, request, bytes: copy }, copy ? [copy] : []);
    });
    if (!reply.aborted) return { answer: reply.answer, bytes: reply.bytes ? new Uint8Array(reply.bytes) : null };
    worker.terminate();
    startWorker();
    if (opened) {
      const again = await new Promise((resolve) => {
        const id = nextId++;
        pending.set(id, resolve);
        worker.postMessage({ id, request: { op: "open", name: opened.name, discardEdits: true }, bytes: opened.bytes.slice().buffer });
      });
      if (again.answer && again.answer.view) show(again.answer.view);
    }
    await tell(kCoreRestarted);
    return { answer: { ok: false, restarted: true }, bytes: null };
  } finally {
    setBusy(-1);
  }
}

// The message box: a message (one answer), or a question (yes, no and cancel).
function dialogAnswer(text, question) {
  const box = $("#message-box");
  $("#message").textContent = text;
  const confirm = $("#confirm");
  const deny = $("#deny");
  const cancel = $("#cancel");
  confirm.textContent = question ? question.yes : "确定";
  deny.hidden = !question || !question.no;
  deny.textContent = question && question.no ? question.no : "";
  cancel.hidden = !question;
  return new Promise((resolve) => {
    const finish = (answer) => {
      confirm.onclick = deny.onclick = cancel.onclick = box.oncancel = null;
      box.close();
      resolve(answer);
    };
    confirm.onclick = () => finish("yes");
    deny.onclick = () => finish("no");
    cancel.onclick = () => finish("cancel");
    box.oncancel = (event) => {
      event.preventDefault();
      finish(question ? "cancel" : "yes");
    };
    box.showModal();
  });
}

const tell = (text) => dialogAnswer(text, null);

function show(view) {
  shownView = view;
  document.title = view.title;
  $("#file-name").textContent = view.fileName;
  $("#status").textContent = view.status;
  $("#status-picture").textContent = view.pictureStatus;
  const head = $("#modules thead tr");
  head.replaceChildren(...view.columns.map((title) => {
    const th = document.createElement("th");
    th.textContent = title;
    return th;
  }));
  const rows = view.rows.map((row, index) => {
    const tr = document.createElement("tr");
    tr.classList.toggle("edited", row.edited);
    tr.setAttribute("aria-selected", index === selected ? "true" : "false");
    tr.dataset.index = String(index);
    for (const cell of row.cells) {
      const td = document.createElement("td");
      td.textContent = cell;
      tr.append(td);
    }
    return tr;
  });
  if (selected >= rows.length) selected = -1;
  $("#modules tbody").replaceChildren(...rows);
  $("#undo").disabled = !view.canUndo;
  $("#redo").disabled = !view.canRedo;
  for (const listener of viewListeners) listener(view);
}

function shownPage() {
  const tab = $("#pages [aria-selected='true']");
  return tab ? tab.dataset.page : "modules";
}

function showPage(name) {
  for (const tab of document.querySelectorAll("#pages [role='tab']")) {
    const chosen = tab.dataset.page === name;
    tab.setAttribute("aria-selected", chosen ? "true" : "false");
    $(`#page-${tab.dataset.page}`).hidden = !chosen;
  }
  const listener = pageListeners.get(name);
  if (listener) listener();
}

// An answer's outcome: the view it carries, then its message (a refusal or a done step).
async function settle(answer) {
  if (answer.view) show(answer.view);
  if (answer.message !== undefined && !answer.question) await tell(answer.message);
}

function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

async function readPicked(file, check) {
  const { answer } = await ask(check);
  if (!answer.ok) {
    if (!answer.restarted) await settle(answer);
    return null;
  }
  return new Uint8Array(await file.arrayBuffer());
}

async function save(allowDamaged = false) {
  const { answer, bytes } = await ask({ op: "save", allowDamaged });
  if (answer.question) {
    if (answer.view) show(answer.view);
    if ((await dialogAnswer(answer.message, answer.question)) === "yes") return save(true);
    return false;
  }
  if (answer.ok && bytes) download(bytes, answer.fileName);
  await settle(answer);
  return answer.ok;
}

async function openImage(file) {
  const bytes = await readPicked(file, { op: "checkSize", what: "image", name: file.name, size: file.size });
  if (!bytes) return;
  let { answer } = await ask({ op: "open", name: file.name }, bytes);
  if (answer.question) {
    const choice = await dialogAnswer(answer.message, answer.question);
    if (choice === "cancel") return;
    if (choice === "yes" && !(await save())) return;
    ({ answer } = await ask({ op: "open", name: file.name, discardEdits: true }, bytes));
  }
  if (answer.ok) {
    opened = { name: file.name, bytes };
    selected = -1;
  }
  await settle(answer);
}

async function exportModule(segment) {
  if (selected < 0) return tell(kSelectModuleFirst);
  const { answer, bytes } = await ask({ op: "export", index: selected, segment });
  if (answer.ok && bytes) download(bytes, answer.fileName);
  await settle(answer);
}

async function importModule(file, segment) {
  if (selected < 0) return tell(kSelectModuleFirst);
  const bytes = await readPicked(file, { op: "checkSize", what: "import", index: selected, segment, size: file.size });
  if (!bytes) return;
  const { answer } = await ask({ op: "import", index: selected, segment }, bytes);
  await settle(answer);
}

async function step(undo) {
  const { answer } = await ask({ op: undo ? "undo" : "redo" });
  if (answer.view) show(answer.view);
}

// A picker behind a button: a file set on the input before the click (a test, or a file
// dropped there) is used by the click; otherwise the click opens the picker and the file
// picked is used at once. `before`, when given, runs first and may stop the step (what is
// refused before a file is asked for).
function pickerButton(button, input, use, before) {
  let picking = false;
  button.addEventListener("click", async () => {
    if (document.body.getAttribute("aria-busy") === "true") return;
    if (before && !(await before())) {
      input.value = "";
      return;
    }
    if (input.files.length > 0) {
      const file = input.files[0];
      input.value = "";
      await use(file);
      return;
    }
    picking = true;
    input.click();
  });
  input.addEventListener("change", async () => {
    if (!picking || input.files.length === 0) return;
    picking = false;
    const file = input.files[0];
    input.value = "";
    await use(file);
  });
  input.addEventListener("cancel", () => { picking = false; });
}

function whenIdle(action) {
  return (...args) => (document.body.getAttribute("aria-busy") === "true" ? undefined : action(...args));
}

function wire() {
  for (const tab of document.querySelectorAll("#pages [role='tab']"))
    tab.addEventListener("click", whenIdle(() => showPage(tab.dataset.page)));
  $("#image-file").addEventListener("change", whenIdle(async () => {
    const input = $("#image-file");
    if (input.files.length === 0) return;
    const file = input.files[0];
    input.value = "";
    await openImage(file);
  }));
  const zone = $("#drop-zone");
  zone.addEventListener("dragover", (event) => {
    event.preventDefault();
    zone.classList.add("dragging");
  });
  zone.addEventListener("dragleave", () => zone.classList.remove("dragging"));
  zone.addEventListener("drop", whenIdle(async (event) => {
    event.preventDefault();
    zone.classList.remove("dragging");
    const file = event.dataTransfer.files[0];
    if (file) await openImage(file);
  }));
  $("#modules tbody").addEventListener("click", (event) => {
    const row = event.target.closest("tr");
    if (!row) return;
    selected = Number(row.dataset.index);
    for (const tr of $("#modules tbody").children) tr.setAttribute("aria-selected", tr === row ? "true" : "false");
  });
  $("#export-module").addEventListener("click", whenIdle(() => exportModule(false)));
  $("#export-segment").addEventListener("click", whenIdle(() => exportModule(true)));
  pickerButton($("#import-module"), $("#module-file"), (file) => importModule(file, false));
  pickerButton($("#import-segment"), $("#segment-file"), (file) => importModule(file, true));
  $("#save").addEventListener("click", whenIdle(() => save()));
  $("#undo").addEventListener("click", whenIdle(() => step(true)));
  $("#redo").addEventListener("click", whenIdle(() => step(false)));
  document.addEventListener("keydown", whenIdle((event) => {
    if (!event.ctrlKey || $("#message-box").open) return;
    // A text box keeps its own undo, as the window's boxes do.
    if (event.target.closest && event.target.closest('input:not([type]), input[type="text"], textarea')) return;
    const key = event.key.toLowerCase();
    if (key === "z" && !event.shiftKey) step(true);
    else if (key === "y" || (key === "z" && event.shiftKey)) step(false);
    else return;
    event.preventDefault();
  }));
}

startWorker();
wire();
showPage("modules");
setBusy(0);
