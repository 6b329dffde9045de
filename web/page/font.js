// The two font pages, 字库预览 and 字体生成: the library picture, the preview line and the
// dot-matrix viewer; the generator's character inspector and its libraries as downloads.
// Every picture, text and rule comes from the core's answers (pictures as RGBA bytes drawn
// on canvases); the page has no installed fonts, so it draws with a font file the user picks.
"use strict";

(() => {
  let generatorReady = false;  // the generator's controls hold the core's start values
  let libraryRevision;  // the revision the library picture shows (null: no image); none drawn yet
  let inkColour = "#ff0000";

  function drawPicture(canvas, answer, bytes) {
    canvas.width = answer.width || 0;
    canvas.height = answer.height || 0;
    if (!canvas.width || !canvas.height || !bytes) return;
    const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length);
    canvas.getContext("2d").putImageData(new ImageData(pixels, canvas.width, canvas.height), 0, 0);
  }

  // The generator's settings (the three scroll bars and the style) once its controls are set.
  function raster() {
    if (!generatorReady) return {};
    return {
      bars: [1, 2, 3].map((n) => Number($(`#scroll-bar-${n}`).value)),
      bold: $("#font-bold").checked,
      italic: $("#font-italic").checked,
    };
  }

  // The text page's "补字" draws its new glyphs with these settings too.
  window.generatorRaster = raster;

  const fontPageShown = () => !$("#page-font").hidden;

  let picked = null;  // {name, bytes}: the font file picked, given again to a core started anew

  // A request that draws with the picked font: when the core has lost it (it was started
  // again after a fault), it is given the file again and asked once more.
  async function askDrawing(request) {
    const reply = await ask(request);
    if (!picked || reply.answer.fontFileName !== "" || reply.answer.restarted) return reply;
    const again = await ask({ op: "pickFont", name: picked.name }, picked.bytes);
    return again.answer.ok ? ask(request) : reply;
  }

  // PreviewTextChange: the line's picture and the missing line, red when the core says so.
  async function drawPreviewLine() {
    const { answer, bytes } = await askDrawing({ op: "previewText", text: $("#preview-text").value, ...raster() });
    if (!answer.ok) return;
    drawPicture($("#preview-picture"), answer, bytes);
    const missing = $("#preview-missing");
    missing.textContent = answer.line;
    missing.title = answer.line;
    missing.classList.toggle("warn", answer.warn);
  }

  async function drawLibrary(revision) {
    const { answer, bytes } = await ask({ op: "fontLibrary" });
    if (!answer.ok) return;
    libraryRevision = revision;
    drawPicture($("#library-picture"), answer, bytes);
  }

  // The font page as the window refreshes it: the library from the bytes as they are now,
  // then the preview line; only when the page shows (else when it is next shown).
  async function refreshFontPage() {
    const revision = shownView ? shownView.revision : null;
    if (revision !== libraryRevision) await drawLibrary(revision);
    await drawPreviewLine();
  }

  async function showDots() {
    const { answer, bytes } = await ask({
      op: "dotMatrix",
      offset: $("#dots-offset").value,
      count: $("#dots-count").value,
      width: $("#dots-width").value,
      height: $("#dots-height").value,
    });
    if (!answer.ok) return settle(answer);
    drawPicture($("#library-picture"), answer, bytes);
  }

  function showFontName(name) {
    for (const output of [$("#font-file-name"), $("#preview-font-name")]) output.textContent = name;
  }

  function showDots24(dots) {
    const grid = $("#dot-grid");
    const context = grid.getContext("2d");
    const pitch = 6;
    context.fillStyle = "#c0c0c0";
    context.fillRect(0, 0, grid.width, grid.height);
    for (let row = 0; row < 24; ++row) {
      for (let column = 0; column < 24; ++column) {
        context.fillStyle = dots && dots[row * 24 + column] === "1" ? inkColour : "#ffffff";
        context.fillRect(1 + column * pitch, 1 + row * pitch, pitch - 1, pitch - 1);
      }
    }
  }

  function showBoxes(boxes) {
    if (!boxes) return;
    if (boxes.code !== undefined) $("#inspect-code").value = boxes.code;
    $("#inspect-zone").textContent = boxes.zone;
    $("#inspect-position").textContent = boxes.position;
  }

  // DrawPreview with Edit7Change's boxes; a font that cannot draw is told beside the grid
  // and the pictures keep what they showed.
  async function drawGeneratorPreview(typed = false) {
    if (!generatorReady) return;
    const request = { op: "generatorPreview", character: $("#inspect-character").value, typed, ...raster() };
    const { answer, bytes } = await askDrawing(request);
    if (!answer.ok) return;
    showBoxes(answer.boxes);
    if (answer.drawingFace !== undefined) $("#drawing-face").textContent = answer.drawingFace;
    if (!answer.drawn) return;
    drawPicture($("#generator-picture"), answer, bytes);
    showDots24(answer.dots);
  }

  // Edit8Change: four characters typed become the character; a code without one clears the
  // inspector and says so beside the grid.
  async function codeTyped() {
    const code = $("#inspect-code");
    code.value = code.value.toUpperCase();
    const { answer } = await ask({ op: "characterOfCode", code: code.value });
    if (!answer.ok) return settle(answer);
    if (answer.noCharacter !== undefined) {
      showBoxes(answer.boxes);
      $("#inspect-character").value = "";
      const picture = $("#generator-picture");
      const context = picture.getContext("2d");
      context.fillStyle = "#ffffff";
      context.fillRect(0, 0, picture.width, picture.height);
      showDots24(null);
      $("#drawing-face").textContent = answer.noCharacter;
      return;
    }
    if (answer.character !== undefined && answer.character !== $("#inspect-character").value) {
      $("#inspect-character").value = answer.character;
      await drawGeneratorPreview();
    }
  }

  async function startGenerator() {
    if (generatorReady) return;
    const { answer } = await ask({ op: "generatorStart" });
    if (!answer.ok) return;
    answer.bars.forEach((bar, i) => {
      const input = $(`#scroll-bar-${i + 1}`);
      input.min = String(bar.minimum);
      input.max = String(bar.maximum);
      input.value = String(bar.start);
    });
    $("#inspect-character").value = answer.character;
    $("#inspect-code").value = answer.code;
    $("#inspect-code").maxLength = answer.codeLength;
    $("#inspect-zone").textContent = answer.zone;
    $("#inspect-position").textContent = answer.position;
    $("#memo").value = answer.memo;
    $("#font-bold").checked = answer.bold;
    $("#font-italic").checked = answer.italic;
    inkColour = `#${answer.inkColour.toString(16).padStart(6, "0")}`;
    showFontName(answer.fontFileName);
    generatorReady = true;
    await drawGeneratorPreview();
  }

  // The settings changed: the inspector and the preview line draw with them.
  async function settingsChanged() {
    await drawGeneratorPreview();
    if (fontPageShown()) await drawPreviewLine();
  }

  // The picked desktop font: its size checked by the core before it is read.
  async function pickFont(file) {
    const bytes = await readPicked(file, { op: "checkSize", what: "font", name: file.name, size: file.size });
    if (!bytes) return;
    const { answer } = await ask({ op: "pickFont", name: file.name, ...raster() }, bytes);
    if (!answer.ok) return settle(answer);
    picked = { name: file.name, bytes };
    showFontName(answer.fontFileName);
    $("#drawing-face").textContent = answer.drawingFace;
    await drawGeneratorPreview();
    if (fontPageShown()) await drawPreviewLine();
  }

  // Button7Click: a text file into the memo, its size checked before it is read.
  async function importText(file) {
    const bytes = await readPicked(file, { op: "checkSize", what: "memo", name: file.name, size: file.size });
    if (!bytes) return;
    const { answer } = await ask({ op: "memoFile" }, bytes);
    if (!answer.ok) return settle(answer);
    $("#memo").value = answer.memo;
  }

  async function generate(standard) {
    const { answer, bytes } = await askDrawing({ op: "generate", standard, text: $("#memo").value, ...raster() });
    if (!answer.ok) return settle(answer);
    if (!bytes) return;
    $("#glyph-count").textContent = String(answer.count);
    $("#generate-duration").textContent = answer.duration;
    download(bytes, answer.fileName);
  }

  function wireFontPages() {
    pageListeners.set("font", whenIdle(async () => {
      await startGenerator();
      await refreshFontPage();
    }));
    pageListeners.set("generator", whenIdle(startGenerator));
    viewListeners.push((view) => {
      if (fontPageShown() && view.revision !== libraryRevision) refreshFontPage();
    });
    $("#show-dots").addEventListener("click", whenIdle(showDots));
    // The count, width and height boxes take digits only, as the window's do.
    for (const box of document.querySelectorAll("#page-font input.digits"))
      box.addEventListener("input", () => { box.value = box.value.replace(/[^0-9]/g, ""); });
    $("#preview-text").addEventListener("input", drawPreviewLine);
    $("#inspect-character").addEventListener("input", () => drawGeneratorPreview(true));
    $("#inspect-code").addEventListener("input", codeTyped);
    for (const id of ["#scroll-bar-1", "#scroll-bar-2", "#scroll-bar-3", "#font-bold", "#font-italic"])
      $(id).addEventListener("input", () => settingsChanged());
    pickerButton($("#pick-font"), $("#font-file"), pickFont);
    pickerButton($("#preview-pick-font"), $("#font-file"), pickFont);
    pickerButton($("#import-text"), $("#memo-file"), importText);
    $("#generate-small").addEventListener("click", whenIdle(() => generate(false)));
    $("#generate-standard").addEventListener("click", whenIdle(() => generate(true)));
  }

  wireFontPages();
})();
