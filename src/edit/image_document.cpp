#include "edit/image_document.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "image/picture_settings.h"

namespace zelmor {
namespace {

// `step`'s range grown to also cover [first, last), the new part taken from `outside`:
// the bytes the step's side of the history had there.
void WidenRange(ReplacedBytes& step, ByteView outside, std::int64_t first, std::int64_t last) {
    const std::int64_t stepEnd = step.offset + static_cast<std::int64_t>(step.bytes.size());
    const std::int64_t from = step.bytes.empty() ? first : std::min(step.offset, first);
    const std::int64_t to = step.bytes.empty() ? last : std::max(stepEnd, last);
    std::vector<std::uint8_t> widened(outside.begin() + from, outside.begin() + to);
    std::copy(step.bytes.begin(), step.bytes.end(), widened.begin() + (step.offset - from));
    step = {from, std::move(widened)};
}

}  // namespace

void ImageDocument::Open(FirmwareImage image) {
    ModuleTable walked;
    WalkModuleChain(image.bytes, walked);
    Open(std::move(image), std::move(walked));
}

void ImageDocument::Open(FirmwareImage image, ModuleTable walked) {
    Close();
    image_ = std::move(image);
    opened_ = image_.bytes;
    TakeWalk(image_.bytes, now_.state, std::move(walked), WalkReason::Open);
    if (const auto stored = ReadPictureSettings(image_.bytes, now_.state.table))
        now_.settings = SettingsSelection{stored->mode, stored->dwell};
    now_.revision = savedRevision_ = nextRevision_++;
    open_ = true;
}

void ImageDocument::Close() {
    open_ = false;
    image_ = {};
    opened_ = {};
    now_ = {};
    undo_.clear();
    redo_.clear();
    savedRevision_ = 0;
}

Status ImageDocument::ImportModule(int i, ByteView file, const std::string& label) {
    return ImportInto(i, label, [&](ReplacedBytes* replaced) {
        return ImportModuleChecked(image_.bytes, now_.state, i, file, replaced);
    });
}

Status ImageDocument::ImportSegment(int i, ByteView file, const std::string& label) {
    return ImportInto(i, label, [&](ReplacedBytes* replaced) {
        return ImportSegmentChecked(image_.bytes, now_.state, i, file, replaced);
    });
}

// An import that writes the bytes already there (a module's own data) is no edit: the
// state goes back to what it was and no step is recorded.
Status ImageDocument::ImportInto(int i, const std::string& label, const std::function<Status(ReplacedBytes*)>& import) {
    Snapshot before = now_;
    ReplacedBytes replaced;
    if (auto done = import(&replaced); !done) return done;
    if (Unchanged(replaced)) {
        now_ = std::move(before);
        return {};
    }
    FollowModuleImport(i);
    Record(label, std::move(before), std::move(replaced));
    return {};
}

bool ImageDocument::Unchanged(const ReplacedBytes& replaced) const {
    const std::size_t offset = static_cast<std::size_t>(replaced.offset);
    if (replaced.offset < 0 || offset > image_.bytes.size() || replaced.bytes.size() > image_.bytes.size() - offset) return false;
    return std::equal(replaced.bytes.begin(), replaced.bytes.end(), image_.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// New bytes of the picture module are no longer the picture last imported; new bytes of the
// settings module are the settings a save stores.
void ImageDocument::FollowModuleImport(int i) {
    const ModuleTable& table = now_.state.table;
    if (table.Picture() && i == table.PictureIndex()) now_.importedPicture.reset();
    if (i == table.Holder(TablePosition::ModeByte) || i == table.Holder(TablePosition::DwellByte))
        if (const auto stored = ReadPictureSettings(image_.bytes, table))
            now_.settings = SettingsSelection{stored->mode, stored->dwell};
}

Result<TextImportResult> ImageDocument::ImportFont(ByteView listFile, const RasterSettings& settings,
                                                   const RenderCallbacks& callbacks, const AllowGlyphCut& allowCut,
                                                   const std::string& label, bool keepGlyphs) {
    Snapshot before = now_;
    ReplacedBytes replaced;
    auto imported = ImportFontChecked(image_.bytes, now_.state, listFile, settings, callbacks, allowCut, &replaced, keepGlyphs);
    if (imported) Record(label, std::move(before), std::move(replaced));
    return imported;
}

Result<PictureImportOutcome> ImageDocument::ImportPicture(ByteView pictureFile, PictureDimensions size,
                                                          const std::string& label) {
    Snapshot before = now_;
    ReplacedBytes replaced;
    PictureBitmap decoded;
    auto outcome = ImportPictureChecked(image_.bytes, now_.state, pictureFile, size, &decoded, &replaced);
    if (outcome && outcome->replaced) now_.importedPicture = std::make_shared<const PictureBitmap>(std::move(decoded));
    // Moves kept after a stream that did not fit are an edit too.
    if (!replaced.bytes.empty()) Record(label, std::move(before), std::move(replaced));
    return outcome;
}

Result<PictureImportOutcome> ImageDocument::ImportPictureStream(ByteView stream, const std::string& label) {
    Snapshot before = now_;
    ReplacedBytes replaced;
    auto outcome = ImportPictureStreamChecked(image_.bytes, now_.state, stream, &replaced);
    if (outcome) now_.importedPicture.reset();  // the stream itself is the picture
    if (!replaced.bytes.empty()) Record(label, std::move(before), std::move(replaced));
    return outcome;
}

Status ImageDocument::ApplyEdits(const CompoundEdit& edits, const std::string& label) {
    std::vector<std::uint8_t> bytes = image_.bytes;
    ImageState state = now_.state;
    if (auto done = edits(bytes, state); !done) return done;
    // The one range that changed (the edits never change the image's size).
    const std::vector<std::uint8_t>& old = image_.bytes;
    const auto changed = ChangedRange(old, bytes);
    if (!changed) return {};
    const auto [first, last] = *changed;
    Snapshot before = now_;
    ReplacedBytes replaced{first, std::vector<std::uint8_t>(old.begin() + first, old.begin() + last)};
    const auto storedBefore = ReadPictureSettings(old, now_.state.table);
    image_.bytes.swap(bytes);
    now_.state = std::move(state);
    const auto storedAfter = ReadPictureSettings(image_.bytes, now_.state.table);
    if (storedAfter && (!storedBefore || storedBefore->mode != storedAfter->mode || storedBefore->dwell != storedAfter->dwell))
        now_.settings = SettingsSelection{storedAfter->mode, storedAfter->dwell};
    if (before.state.table.Picture() && now_.state.table.Picture()) {
        const auto stream = [](ByteView image, const ModuleTable& t) {
            return ModuleDataBytes(image, t.Module(t.PictureIndex()));
        };
        const auto a = stream(bytes, before.state.table), b = stream(image_.bytes, now_.state.table);
        if (!a || !b || !std::equal(a->begin(), a->end(), b->begin(), b->end())) now_.importedPicture.reset();
    }
    Record(label, std::move(before), std::move(replaced));
    return {};
}

Result<TextChangePlan> ImageDocument::SetTexts(std::span<const TextChange> changes, bool allowMissing,
                                              const std::string& label) {
    Snapshot before = now_;
    ReplacedBytes replaced;
    auto plan = SetTextsChecked(image_.bytes, now_.state, changes, allowMissing, &replaced);
    if (!plan) return plan;
    if (replaced.bytes.empty()) {
        now_ = std::move(before);  // nothing refused and nothing changed: no step
        return plan;
    }
    Record(label, std::move(before), std::move(replaced));
    return plan;
}

Status ImageDocument::SelectSettings(SettingsSelection selection, const std::string& label) {
    if (!now_.settings) return Fail(ErrorCode::NotFound, kNoSettingsModuleText);
    if (*now_.settings == selection) return {};
    Snapshot before = now_;
    now_.settings = selection;
    Record(label, std::move(before), {});
    return {};
}

// The settings store and the CRC fix-up change bytes without a step of their own: they
// join the steps next to them, so undo and redo still meet the bytes they left.
Status StoreSettingsSelection(std::vector<std::uint8_t>& image, ImageState& state,
                              const std::optional<SettingsSelection>& selection) {
    const auto stored = ReadPictureSettings(image, state.table);
    if (!selection || !stored || (stored->mode == (selection->mode & 0xFF) && stored->dwell == (selection->dwell & 0xFF)))
        return {};
    return StoreSettingsChecked(image, state, selection->mode, selection->dwell);
}

// The settings store and the CRC fix-up join the steps next to them; bytes they changed
// are a revision of their own, so a mod tried before the save is not taken after it.
Result<SaveReport> ImageDocument::Save(const std::optional<std::filesystem::path>& path, const WriteOptions& write,
                                       bool allowDamaged) {
    const std::vector<std::uint8_t> before = image_.bytes;
    const auto settle = [&] {
        const auto changed = ChangedRange(before, image_.bytes);
        if (!changed) return;
        now_.revision = nextRevision_++;
        for (auto* steps : {&undo_, &redo_})
            if (!steps->empty()) WidenRange(steps->back().bytes, before, changed->first, changed->second);
        TrimHistory();
    };
    if (auto done = StoreSettingsSelection(image_.bytes, now_.state, now_.settings); !done) {
        settle();
        return unexpected(done.error());
    }
    auto saved = SaveImageChecked(image_.bytes, now_.state, path, write, allowDamaged);
    settle();
    if (saved) savedRevision_ = now_.revision;
    return saved;
}

std::optional<std::string> ImageDocument::Undo() { return StepHistory(undo_, redo_); }

std::optional<std::string> ImageDocument::Redo() { return StepHistory(redo_, undo_); }

void ImageDocument::Record(const std::string& label, Snapshot before, ReplacedBytes replaced) {
    now_.revision = nextRevision_++;
    undo_.push_back({label, std::move(replaced), std::move(before)});
    redo_.clear();
    TrimHistory();
}

// The last step of `from` put back; what it replaced goes onto `to`.
std::optional<std::string> ImageDocument::StepHistory(std::deque<Step>& from, std::deque<Step>& to) {
    if (!open_ || from.empty()) return std::nullopt;
    Step step = std::move(from.back());
    from.pop_back();
    const auto first = image_.bytes.begin() + step.bytes.offset;
    ReplacedBytes current{step.bytes.offset,
                          std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(step.bytes.bytes.size()))};
    std::copy(step.bytes.bytes.begin(), step.bytes.bytes.end(), first);
    std::swap(now_, step.other);
    to.push_back({step.label, std::move(current), std::move(step.other)});
    return step.label;
}

std::size_t ImageDocument::HistoryBytes() const {
    // A shared buffer the current state holds costs the history nothing; another counts once.
    std::unordered_set<const void*> counted;
    const auto held = [&](const void* buffer, std::size_t size) -> std::size_t {
        return buffer && counted.insert(buffer).second ? size : 0;
    };
    counted.insert(now_.importedPicture.get());
    for (const ImportedData& imported : now_.state.imports) counted.insert(imported.bytes.get());
    std::size_t total = 0;
    for (const auto* steps : {&undo_, &redo_})
        for (const Step& step : *steps) {
            const ImageState& state = step.other.state;
            total += step.bytes.bytes.size() + state.editedRanges.size() * sizeof(state.editedRanges.front()) +
                     state.imports.size() * sizeof(ImportedData);
            const auto& picture = step.other.importedPicture;
            total += held(picture.get(), picture ? picture->pixels.size() : 0);
            for (const ImportedData& imported : state.imports) total += held(imported.bytes.get(), imported.Bytes().size());
        }
    return total;
}

std::optional<std::pair<std::int64_t, std::int64_t>> ImageDocument::UndoRange() const {
    if (undo_.empty() || undo_.back().bytes.bytes.empty()) return std::nullopt;
    const ReplacedBytes& range = undo_.back().bytes;
    return std::pair{range.offset, range.offset + static_cast<std::int64_t>(range.bytes.size())};
}

// At most kUndoSteps steps back and kUndoMemoryBytes kept; the oldest go first.
void ImageDocument::TrimHistory() {
    while (static_cast<int>(undo_.size()) > kUndoSteps) undo_.pop_front();
    while (!undo_.empty() && HistoryBytes() > kUndoMemoryBytes) undo_.pop_front();
    while (!redo_.empty() && HistoryBytes() > kUndoMemoryBytes) redo_.pop_front();
}

}  // namespace zelmor
