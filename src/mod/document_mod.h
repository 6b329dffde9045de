#pragma once
// Mods and the open document: the mod of the edits made since the image was opened, and a
// mod tried on a copy of the document first, so every refusal is known before anything
// changes, then taken as one edit (one undo step).
#include <cstdint>
#include <string>
#include <vector>

#include "edit/image_document.h"
#include "mod/mod_apply.h"
#include "mod/mod_create.h"

namespace zelmor {

// The document's bytes as its save would write them: the settings selection stored and
// every CRC fixed (a packed module's inner CRC included). NotFound when no image is open.
[[nodiscard]] Result<std::vector<std::uint8_t>> DocumentBytesAsSaved(const ImageDocument& document);

// The mod of (the file as it was opened, the document as its save would write it): every
// edit since the open, unsaved ones and the settings selection included. CreateMod's
// refusals (nothing to record, a damaged image).
[[nodiscard]] Result<Mod> CreateModSinceOpen(const ImageDocument& document, const ModCreateOptions& options);

// A mod applied to a copy of the document. When nothing was refused, `bytes` and `state`
// are what the document becomes.
struct ModTrial {
    ModApplyReport report;
    std::vector<std::uint8_t> bytes;
    ImageState state;
    std::uint64_t revision = 0;  // the document's revision the trial was made on
    // Every entry taken is already held: applying changes no byte.
    [[nodiscard]] bool AllAlreadyApplied() const;
};
[[nodiscard]] ModTrial TryMod(const ImageDocument& document, const Mod& mod, const ModApplyOptions& options = {});

// The trial's outcome as one edit of the document named `label`. Refused, changing
// nothing, when the trial was refused or the document was edited since the trial.
[[nodiscard]] Status CommitModTrial(ImageDocument& document, ModTrial trial, const std::string& label);

}  // namespace zelmor
