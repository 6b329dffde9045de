#pragma once
// The open image as both front ends hold it, and the one way an edit reaches it.
//
// The bytes are the truth. After every edit (module import, segment import, font import,
// picture import, settings, save) RewalkImage reads the image again from its bytes: the
// module table with its CRC verdicts and chain damage and the font library record.
// Nothing read at an earlier walk survives but the font library's kept place
// (kept_font_place.h).
//
// Every edit goes through ApplyCheckedEdit: it runs on a copy of the bytes, the copy is
// walked and checked (the edit changed only what its scope allows, edit_scope.h; no packed
// stream broke, packed_stream_rule.h; the chain is no worse than before), and only then
// does the copy replace the image; that walk is the state's new table, and the records of
// the imports follow (import_records.h). A refused edit leaves the image and the state as
// they were.
//
// The front ends reach these through ImageDocument (image_document.h), which also keeps
// the undo history from the bytes each edit replaced.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "edit/edit_scope.h"
#include "edit/kept_font_place.h"
#include "font/font_library.h"
#include "font/text_import.h"
#include "image/image_check.h"
#include "image/module_io.h"
#include "image/module_table.h"
#include "picture/picture_room.h"

namespace zelmor {

// Why the state is read from the bytes: an opened image (the edit records start empty),
// an edit, a written save (no unsaved edits are left), or bytes put back after a failed save.
enum class WalkReason { Open, Edit, Save, Restore };

struct ImageState {
    ModuleTable table;      // walked from the bytes
    FontLibrary font;       // located in the bytes, or the place a font import kept
    std::optional<KeptFontPlace> keptFont;
    // Byte ranges [first, last) that edits changed since the open or the last save, which
    // ModuleEdited reads; whether edits are unsaved is the document's (its revisions).
    std::vector<std::pair<std::int64_t, std::int64_t>> editedRanges;
    // What the imports since the open put into modules; every save checks they still hold.
    std::vector<ImportedData> imports;

    // Module i's CRC is wrong only because an unsaved edit changed its bytes.
    [[nodiscard]] bool ModuleEdited(int i) const;
    // The chain's damage (empty when whole), for the grid's status and `info`.
    [[nodiscard]] std::string DamageText() const { return ChainDamageText(table); }
};

// The one range [first, last) in which two buffers of one size differ; nothing when equal.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> ChangedRange(ByteView before, ByteView after);

// Reads the whole state again from `image` (see the header comment). Open clears the edit
// records and the kept font place; Save clears the edit ranges after a written save.
void RewalkImage(ByteView image, ImageState& state, WalkReason reason);
// The same with `walked`, the walk of `image` already made, as the table.
void TakeWalk(ByteView image, ImageState& state, ModuleTable walked, WalkReason reason);

// The bytes an edit replaced: [offset, offset + bytes.size()) held `bytes` before it.
struct ReplacedBytes {
    std::int64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// An edit on the bytes of a copy and the table walked from them.
using EditFunction = std::function<Status(MutableByteView bytes, ModuleTable& table)>;

// Runs `edit` on a copy of `image`, walks the copy and checks it against `scope`; on
// success the copy becomes the image and its walk the state's. On any refusal the image and
// `state` are unchanged and the error names what was refused. `replaced`, when given,
// receives the range the edit changed with its earlier bytes (empty when none changed).
[[nodiscard]] Status ApplyCheckedEdit(std::vector<std::uint8_t>& image, ImageState& state, const EditScope& scope,
                                      const EditFunction& edit, ReplacedBytes* replaced = nullptr);

// The edits, each through ApplyCheckedEdit (`replaced` as there).
[[nodiscard]] Status ImportModuleChecked(std::vector<std::uint8_t>& image, ImageState& state, int i, ByteView file,
                                         ReplacedBytes* replaced = nullptr,
                                         ShorterData shorter = ShorterData::KeepsLength);
[[nodiscard]] Status ImportSegmentChecked(std::vector<std::uint8_t>& image, ImageState& state, int i, ByteView file,
                                          ReplacedBytes* replaced = nullptr);
// Stores the two settings bytes; NotFound when the image has none.
[[nodiscard]] Status StoreSettingsChecked(std::vector<std::uint8_t>& image, ImageState& state, int mode, int dwell,
                                          ReplacedBytes* replaced = nullptr);
// The text import; the result must leave a library the locator finds with the same
// record (only glyphDataLength may differ, and glyphCapacity after an allowed cut),
// or it is refused naming the missing or misplaced character.
[[nodiscard]] Result<TextImportResult> ImportFontChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                                         ByteView listFile, const RasterSettings& settings,
                                                         const RenderCallbacks& callbacks = {},
                                                         const AllowGlyphCut& allowCut = {},
                                                         ReplacedBytes* replaced = nullptr, bool keepGlyphs = false);
// The same with the list's glyphs given (n x 72 bytes) instead of drawn: a mod's font entry.
[[nodiscard]] Result<TextImportResult> ImportFontGlyphsChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                                               ByteView listFile, ByteView glyphs,
                                                               ReplacedBytes* replaced = nullptr);
// Whether the picture import may run: refused without a picture module, on a damaged
// chain (the moves could lose the modules behind the break, so no option lets it through),
// when more than one module carries the picture id, or when the picture module is packed.
[[nodiscard]] Status CheckPictureImportable(const ModuleTable& table);
// The picture import of a picture file (ImportPicture), refused before anything moves as
// CheckPictureImportable says; an import refused after (a file that is no picture) leaves
// the image as it was too. `decoded`, when given, receives the file's decoded picture.
[[nodiscard]] Result<PictureImportOutcome> ImportPictureChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                                                ByteView pictureFile, PictureDimensions size,
                                                                PictureBitmap* decoded = nullptr,
                                                                ReplacedBytes* replaced = nullptr);
// The same for a picture already decoded (a stream's picture fitted again).
[[nodiscard]] Result<PictureImportOutcome> ImportPictureChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                                                const PictureBitmap& picture, PictureDimensions size,
                                                                ReplacedBytes* replaced = nullptr);

// A ready video stream as the boot picture (ImportPictureStream), with the refusals of
// ImportPictureChecked.
[[nodiscard]] Result<PictureImportOutcome> ImportPictureStreamChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                                                      ByteView stream, ReplacedBytes* replaced = nullptr);

// The verified save (SaveImage) with the imports recorded in `state`, refusing a target
// that is one of `write.inputs`; on success the state is walked again from the saved
// bytes and has no unsaved edits. With no `path` the save is to memory (SaveImage).
[[nodiscard]] Result<SaveReport> SaveImageChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                                  const std::optional<std::filesystem::path>& path,
                                                  const WriteOptions& write, bool allowDamaged);

}  // namespace zelmor
