// The picture page "画面修改": the boot picture the core decodes (or as the receiver's TV
// shows it), its figures, the two settings, and the picture's export and import. The core
// decodes the picked picture file and fits it; the browser's own image decoders are not used.
"use strict";

const picture = {
  filledRevision: null,  // the revision the page shows; null: not filled
  filledOpens: -1,       // the image the size fields were proposed for
};

function drawPicture(answer, bytes) {
  const canvas = $("#picture-view");
  const note = $("#picture-note");
  canvas.classList.toggle("tv", Boolean(answer.tv));
  note.textContent = answer.undecodable || "";
  if (!answer.picture || !bytes || answer.picture.width === 0) {
    canvas.hidden = true;
    return;
  }
  canvas.hidden = false;
  canvas.width = answer.picture.width;
  canvas.height = answer.picture.height;
  canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length),
    answer.picture.width, answer.picture.height), 0, 0);
  canvas.title = answer.tvNote || "";
}

function fillSelect(select, items) {
  if (select.options.length === items.length) return;
  select.replaceChildren(...items.map((text, index) => {
    const option = document.createElement("option");
    option.value = String(index);
    option.textContent = text;
    return option;
  }));
}

function showSettings(answer) {
  const mode = $("#picture-mode");
  const dwell = $("#picture-dwell");
  fillSelect(mode, answer.choices.modes);
  fillSelect(dwell, answer.choices.dwells);
  const settings = answer.settings;
  mode.disabled = dwell.disabled = !settings;
  mode.value = settings && settings.mode >= 0 && settings.mode < mode.options.length ? String(settings.mode) : "";
  dwell.value = settings && settings.dwell >= 0 && settings.dwell < dwell.options.length ? String(settings.dwell) : "";
}

// The page from the bytes as they are now; `line` sets the status line's picture panel.
async function fillPicture(line) {
  if (!shownView) return;
  const { answer, bytes } = await ask({ op: "picture", tv: $("#tv-aspect").checked, line });
  if (!answer.ok) return settle(answer);
  showPictureAnswer(answer, bytes);
}

function showPictureAnswer(answer, bytes) {
  drawPicture(answer, bytes);
  $("#picture-size").textContent = answer.sizeLabel;
  $("#picture-room").textContent = answer.roomLabel;
  showSettings(answer);
  if (answer.view) {
    picture.filledRevision = answer.view.revision;
    if (answer.proposed && picture.filledOpens !== answer.view.opens) {
      $("#picture-width").value = String(answer.proposed.width);
      $("#picture-height").value = String(answer.proposed.height);
    }
    picture.filledOpens = answer.view.opens;
    show(answer.view);
  }
}

function pictureSize() {
  return { width: $("#picture-width").value, height: $("#picture-height").value };
}

// Before a file is asked for: the size past the advised one, a damaged chain.
async function checkPictureImport() {
  if (!shownView) return false;
  let { answer } = await ask({ op: "checkPicture", ...pictureSize() });
  if (answer.question) {
    if ((await dialogAnswer(answer.message, answer.question)) !== "yes") return false;
    ({ answer } = await ask({ op: "checkPicture", ...pictureSize(), largeConfirmed: true }));
  }
  if (!answer.ok) {
    if (!answer.restarted) await settle(answer);
    return false;
  }
  return true;
}

async function importPicture(file) {
  const size = pictureSize();
  const bytes = await readPicked(file, { op: "checkPicture", ...size, largeConfirmed: true, name: file.name, size: file.size });
  if (!bytes) return;
  const reply = await ask({ op: "importPicture", ...size, name: file.name }, bytes);
  if (reply.answer.restarted) return;
  $("#picture-quality").textContent = reply.answer.quality || "";
  showPictureAnswer(reply.answer, reply.bytes);
  if (reply.answer.message !== undefined) await tell(reply.answer.message);
}

async function exportPicture() {
  const { answer, bytes } = await ask({ op: "exportPicture" });
  if (answer.ok && bytes) download(bytes, answer.fileName);
  await settle(answer);
}

async function selectSettings() {
  const value = (select) => (select.value === "" ? -1 : Number(select.value));
  const { answer } = await ask({ op: "settings", mode: value($("#picture-mode")), dwell: value($("#picture-dwell")) });
  await settle(answer);
}

pageListeners.set("picture", () => {
  if (shownView && picture.filledRevision !== shownView.revision) fillPicture(true);
});
viewListeners.push((view) => {
  if (picture.filledOpens !== -1 && picture.filledOpens !== view.opens) $("#picture-quality").textContent = "";
  if (picture.filledRevision === null || picture.filledRevision === view.revision) return;
  if (shownPage() === "picture" && document.body.getAttribute("aria-busy") !== "true") fillPicture(true);
  else picture.filledRevision = null;  // filled again when the tab is next shown
});
$("#tv-aspect").addEventListener("change", whenIdle(() => fillPicture(false)));
$("#picture-mode").addEventListener("change", whenIdle(selectSettings));
$("#picture-dwell").addEventListener("change", whenIdle(selectSettings));
$("#export-picture").addEventListener("click", whenIdle(exportPicture));
pickerButton($("#import-picture"), $("#picture-file"), importPicture, checkPictureImport);
for (const field of [$("#picture-width"), $("#picture-height")])
  field.addEventListener("input", () => { field.value = field.value.replace(/[^0-9]/g, ""); });
