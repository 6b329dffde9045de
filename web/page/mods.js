// The two mod buttons: "应用改版包" reads a picked mod, which the core tries on a copy of the
// open image and shows entry by entry (or every refusal) before anything changes; one
// answer applies it as one edit that one undo takes back. "导出改版包" makes a mod of the
// edits since the image was opened, asks for its title and note, and downloads it.
"use strict";

async function applyModFile(file) {
  const bytes = await readPicked(file, { op: "checkMod", name: file.name, size: file.size });
  if (!bytes) return;
  const { answer } = await ask({ op: "tryMod", name: file.name }, bytes);
  if (answer.question) {
    if (answer.view) show(answer.view);
    if ((await dialogAnswer(answer.message, answer.question)) !== "yes") return;
    return settle((await ask({ op: "applyMod" })).answer);
  }
  if (!answer.restarted) await settle(answer);
}

// The mod's title and note, as the window's dialog asks for them.
function askModText(proposed, limits) {
  const box = $("#mod-text-box");
  const title = $("#mod-title");
  const note = $("#mod-note");
  title.value = proposed.title;
  title.maxLength = limits.title;
  note.value = proposed.note;
  note.maxLength = limits.note;
  return new Promise((resolve) => {
    const finish = (text) => {
      $("#mod-text-ok").onclick = $("#mod-text-cancel").onclick = box.oncancel = null;
      box.close();
      resolve(text);
    };
    $("#mod-text-ok").onclick = () => finish({ title: title.value, note: note.value });
    $("#mod-text-cancel").onclick = () => finish(null);
    box.oncancel = (event) => {
      event.preventDefault();
      finish(null);
    };
    box.showModal();
  });
}

async function exportMod() {
  const { answer } = await ask({ op: "makeMod" });
  if (!answer.ok) return answer.restarted ? undefined : settle(answer);
  const text = await askModText(answer.proposed, answer.limits);
  if (!text) return;
  const written = await ask({ op: "writeMod", ...text });
  if (written.answer.ok && written.bytes) download(written.bytes, written.answer.fileName);
  await settle(written.answer);
}

// Without an open image the core says so before a file is asked for.
async function modImageOpen() {
  const { answer } = await ask({ op: "view" });
  if (answer.ok) return true;
  if (!answer.restarted) await settle(answer);
  return false;
}

$("#export-mod").addEventListener("click", whenIdle(exportMod));
pickerButton($("#apply-mod"), $("#mod-file"), applyModFile, modImageOpen);
