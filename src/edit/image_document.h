#pragma once
// The open image as both front ends edit it: its bytes, the state walked from them, the
// selection of the two picture settings that a save stores, the picture the last picture
// import was made from, the undo history and the unsaved mark. Opening, every edit, undo,
// redo and the save go through this object; nothing outside it changes the bytes.
//
// An edit is one of the checked edits (image_state.h). When it changes the image, an undo
// step keeps the byte range it replaced and the document's state before it, never a
// whole copy of the image; undo and redo swap those back.
//
// The rule the undo relies on: outside a step's range, the bytes on both sides of the step
// (before it and after it) are equal. So every change of the bytes is a step of its own,
// whose range is the one range the edit changed, or joins the range of the step next to it
// (a save's settings store and CRC fix-up widen the last undo and redo steps); swapping a
// step's range is then all that undo and redo do to the bytes, and each gives the exact
// bytes of the other side. The state a step keeps shares its large parts (what the imports
// put into modules, the imported picture) as immutable values, so a step copies none of them.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/picture_bitmap.h"
#include "edit/image_state.h"
#include "edit/text_edit.h"

namespace zelmor {

// The two settings bytes a save stores: the data mode and the display time (each its low
// byte; -1 stores 0xFF).
struct SettingsSelection {
    int mode = -1;
    int dwell = -1;
    friend bool operator==(const SettingsSelection&, const SettingsSelection&) = default;
};

// Stores `selection` into `image` as the save does: only when it differs from the two
// settings bytes the image holds (and the image holds them), through the checked edit.
[[nodiscard]] Status StoreSettingsSelection(std::vector<std::uint8_t>& image, ImageState& state,
                                            const std::optional<SettingsSelection>& selection);

class ImageDocument {
public:
    // At most kUndoSteps steps and kUndoMemoryBytes kept by them; the oldest go first.
    static constexpr int kUndoSteps = 30;
    static constexpr std::size_t kUndoMemoryBytes = std::size_t{256} << 20;

    // Takes the bytes of an opened file and walks them; the history and the unsaved mark
    // start empty, the settings selection is what the image holds.
    void Open(FirmwareImage image);
    // The same with `walked`, the walk of the image's bytes already made.
    void Open(FirmwareImage image, ModuleTable walked);
    // No image open: nothing is kept.
    void Close();

    [[nodiscard]] bool IsOpen() const { return open_; }
    [[nodiscard]] const FirmwareImage& Image() const { return image_; }
    [[nodiscard]] ByteView Bytes() const { return image_.bytes; }
    // The file's bytes as they were opened, whatever was edited or saved since (the base of
    // a mod of the edits made since the open).
    [[nodiscard]] ByteView OpenedBytes() const { return opened_; }
    // Changes with every edit, undo and redo, and with a save that changes bytes (the CRCs
    // it fixes, the settings it stores); equal revisions mean the same bytes and state.
    [[nodiscard]] std::uint64_t Revision() const { return now_.revision; }
    [[nodiscard]] const ImageState& State() const { return now_.state; }
    [[nodiscard]] const ModuleTable& Table() const { return now_.state.table; }
    [[nodiscard]] const FontLibrary& Font() const { return now_.state.font; }
    // Nothing when the image has no settings bytes.
    [[nodiscard]] const std::optional<SettingsSelection>& Settings() const { return now_.settings; }
    // The picked file of the last picture import as it was decoded for it; null when the
    // picture module holds no imported picture.
    [[nodiscard]] const PictureBitmap* ImportedPicture() const { return now_.importedPicture.get(); }
    // Edits made since the open or the last save and not undone.
    [[nodiscard]] bool HasUnsavedEdits() const { return open_ && now_.revision != savedRevision_; }

    // The edits. Each is named by `label` in the history; a refused edit changes nothing
    // and is no step.
    [[nodiscard]] Status ImportModule(int i, ByteView file, const std::string& label);
    [[nodiscard]] Status ImportSegment(int i, ByteView file, const std::string& label);
    [[nodiscard]] Result<TextImportResult> ImportFont(ByteView listFile, const RasterSettings& settings,
                                                      const RenderCallbacks& callbacks, const AllowGlyphCut& allowCut,
                                                      const std::string& label, bool keepGlyphs = false);
    [[nodiscard]] Result<PictureImportOutcome> ImportPicture(ByteView pictureFile, PictureDimensions size,
                                                             const std::string& label);
    // A ready video stream as the boot picture, taken as it is (ImportPictureStreamChecked).
    [[nodiscard]] Result<PictureImportOutcome> ImportPictureStream(ByteView stream, const std::string& label);
    // Several checked edits as one step (a mod's entries): `edits` runs them on a copy of
    // the bytes and the state; only when it succeeds does the copy become the image. Settings
    // bytes it changed become the selection a save stores. An edit that changes no byte is no step.
    using CompoundEdit = std::function<Status(std::vector<std::uint8_t>& bytes, ImageState& state)>;
    [[nodiscard]] Status ApplyEdits(const CompoundEdit& edits, const std::string& label);
    // The main code's texts changed as one step (SetTextsChecked): the plan comes back with
    // every refusal, and with one nothing is written; an error when the image has no texts
    // to change or the checked edit refuses the result.
    [[nodiscard]] Result<TextChangePlan> SetTexts(std::span<const TextChange> changes, bool allowMissing,
                                                  const std::string& label);
    // A new settings selection; NotFound when the image has no settings bytes.
    [[nodiscard]] Status SelectSettings(SettingsSelection selection, const std::string& label);

    // Stores the settings selection, then the verified save (SaveImageChecked). On success
    // there are no unsaved edits; the history stays. With no `path` the save is to memory
    // (the report holds the checked bytes).
    [[nodiscard]] Result<SaveReport> Save(const std::optional<std::filesystem::path>& path, const WriteOptions& write,
                                          bool allowDamaged);

    // Each gives the label of the step taken, or nothing when there is none.
    std::optional<std::string> Undo();
    std::optional<std::string> Redo();
    [[nodiscard]] int UndoSteps() const { return static_cast<int>(undo_.size()); }
    [[nodiscard]] int RedoSteps() const { return static_cast<int>(redo_.size()); }
    // The bytes the steps keep and the limit kUndoMemoryBytes counts: their replaced ranges,
    // their edit records, and the imported pictures and imported data that only the history
    // still holds (each shared buffer once; none that the current state holds too).
    [[nodiscard]] std::size_t HistoryBytes() const;
    // The range [first, last) the next undo writes back; nothing without an undo step or for
    // a step that changed no byte (a settings selection).
    [[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> UndoRange() const;

private:
    // What an undo step puts back besides the bytes; copying one copies no imported bytes.
    struct Snapshot {
        ImageState state;
        std::optional<SettingsSelection> settings;
        std::shared_ptr<const PictureBitmap> importedPicture;  // null: none
        std::uint64_t revision = 0;
    };
    struct Step {
        std::string label;
        ReplacedBytes bytes;  // the range as it was on the other side of the step
        Snapshot other;
    };
    // Records `before` with the range the edit replaced as a step named `label`, and gives
    // the new state a revision of its own.
    void Record(const std::string& label, Snapshot before, ReplacedBytes replaced);
    // An import into module i (`import` gives the range it replaced), then FollowModuleImport and
    // the step; no step when the import wrote the bytes already there.
    [[nodiscard]] Status ImportInto(int i, const std::string& label, const std::function<Status(ReplacedBytes*)>& import);
    void FollowModuleImport(int i);
    // Whether the image holds at `replaced`'s range the bytes it held there before.
    [[nodiscard]] bool Unchanged(const ReplacedBytes& replaced) const;
    std::optional<std::string> StepHistory(std::deque<Step>& from, std::deque<Step>& to);
    void TrimHistory();

    bool open_ = false;
    FirmwareImage image_;
    std::vector<std::uint8_t> opened_;
    Snapshot now_;
    std::deque<Step> undo_, redo_;
    std::uint64_t savedRevision_ = 0, nextRevision_ = 1;
};

}  // namespace zelmor
