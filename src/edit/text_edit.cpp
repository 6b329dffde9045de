/*
 * Reads and rewrites the main code's texts. SetTextsChecked plans the changes and runs the planned
 * writes through ApplyCheckedEdit. A scope check there lets only the planned bytes differ and
 * requires the font library to be found as before. CheckTypedText plans one typed text to report
 * its room and refusals without writing.
 */
#include "edit/text_edit.h"

#include "edit/front_texts.h"

#include <algorithm>

namespace zelmor {

Result<MainCodeTexts> ReadStateTexts(ByteView image, const ImageState& state) {
    return ReadMenuTexts(image, state.table, state.font);
}

Result<TextChangePlan> SetTextsChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                       std::span<const TextChange> changes, bool allowMissing, ReplacedBytes* replaced) {
    // Cleared first, so a refused or empty change reports no replaced range.
    if (replaced) *replaced = {};
    auto texts = ReadStateTexts(image, state);
    if (!texts) return unexpected(texts.error());
    TextChangePlan plan = PlanTextChanges(MainCodeData(image, state.table), *texts, state.font, changes, allowMissing);
    // A refused plan, or one with no writes, returns without touching the image.
    if (plan.Refused() || plan.writes.empty()) return plan;
    const int mainIndex = state.table.Holder(TablePosition::MainCode);
    const std::int64_t dataStart = texts->dataStart;
    const FontLibrary libraryBefore = AnalyseFontLibrary(image, state.table);
    const auto edit = [&](MutableByteView bytes, ModuleTable&) -> Status {
        for (const TextWrite& write : plan.writes) {
            const std::int64_t at = dataStart + write.moduleOffset;
            if (at < 0 || at + static_cast<std::int64_t>(write.bytes.size()) > static_cast<std::int64_t>(bytes.size()))
                return Fail(ErrorCode::OutOfRange, "文字超出映像范围");
            std::copy(write.bytes.begin(), write.bytes.end(), bytes.begin() + at);
        }
        return {};
    };
    // Only the texts' bytes changed, and the library is found where it was with the same record.
    const auto onlyTexts = [&](ByteView after, const ModuleTable&, const FontLibrary& found) -> Status {
        if (!(found == libraryBefore)) return Fail(ErrorCode::InvalidArgument, "改动文字后字库不再能按原样找到,已拒绝");
        std::size_t next = 0;
        // The scan needs plan.writes in ascending offset order, since next never moves back. Each
        // differing byte must lie inside the write that next reaches.
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i] == image[i]) continue;
            const auto offset = static_cast<std::int64_t>(i);
            while (next < plan.writes.size() &&
                   dataStart + plan.writes[next].moduleOffset + static_cast<std::int64_t>(plan.writes[next].bytes.size()) <= offset)
                ++next;
            // For example, with dataStart 1000 and one 4-byte write at offset 100, a change at
            // 1102 passes and a change at 1104 is refused.
            if (next == plan.writes.size() || offset < dataStart + plan.writes[next].moduleOffset)
                return Fail(ErrorCode::InvalidArgument, "改动文字时改到了文字以外的字节 (映像偏移 " + OffsetText(offset) + "),已拒绝");
        }
        return {};
    };
    if (auto done = ApplyCheckedEdit(image, state, {EditKind::Texts, mainIndex, {}, onlyTexts}, edit, replaced); !done)
        return unexpected(done.error());
    return plan;
}

TextChange TypedTextChange(const MainCodeTexts& texts, std::int64_t moduleOffset, std::string text) {
    return {texts.Address(moduleOffset), moduleOffset, std::nullopt, std::move(text)};
}

TypedTextCheck CheckTypedText(ByteView image, const ImageState& state, const MainCodeTexts& texts,
                              std::int64_t moduleOffset, std::string_view text) {
    TypedTextCheck check;
    const MenuText* old = texts.At(moduleOffset);
    const TextChange change = TypedTextChange(texts, moduleOffset, std::string(text));
    // The room line is set only when the text encodes as GB2312 and an old text sits at that
    // offset.
    if (const auto encoded = EncodeTextGb2312(change.text); encoded && old)
        check.room = TextRoomText(static_cast<std::int64_t>(encoded->size()), old->room);
    // Plans this one change with missing characters not allowed, and collects each refusal's
    // reason.
    const TextChangePlan plan = PlanTextChanges(MainCodeData(image, state.table), texts, state.font, {&change, 1}, false);
    for (const TextRefusal& r : plan.refusals) check.reasons.push_back(r.reason);
    return check;
}

}  // namespace zelmor
