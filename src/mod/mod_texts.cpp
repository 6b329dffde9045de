/*
 * Builds the user-facing strings for mods: entry summaries, hunk placements, the question asked
 * before applying, refusals and the save report. Small local helpers indent lists, cut UTF-8 text
 * by character count, print leading bytes as hex and list the differences a mod does not carry.
 * The public functions combine these with the offset and hunk texts from the included headers.
 * ModApplyQuestion pairs each manifest entry with every trial outcome that has the same label. No
 * function keeps state between calls.
 */
#include "mod/mod_texts.h"

#include <algorithm>

#include "edit/front_texts.h"
#include "font/font_library.h"
#include "mod/mod_create.h"

namespace zelmor {
namespace {

// Each line gets a newline and two spaces in front, so the result starts with a line break and is
// empty for an empty list; callers append it directly after a heading.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

// At most `characters` UTF-8 characters of `text` (a continuation byte never starts one).
std::string FirstCharacters(std::string_view text, int characters) {
    std::size_t end = 0;
    int count = 0;
    while (end < text.size()) {
        // A byte starts a character unless its top two bits are 10, and count++ == characters is
        // tested only on such lead bytes, so the loop stops at the lead byte of the first
        // character past the limit. Continuation bytes of the last kept character stay. Example:
        // "aéb" with characters 2: 'a' counts 0, é's lead byte counts 1, its continuation byte
        // passes, and 'b' matches 2, so end is 3 and the result is "aé".
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && count++ == characters) break;
        ++end;
    }
    return std::string(text.substr(0, end));
}

std::string NotCarried(const ModManifest& manifest) {
    // Empty when the manifest lists nothing, so callers can test the result for emptiness before
    // adding a separator.
    return manifest.notCarried.empty() ? std::string() : "改版包不携带的差异:" + Lines(manifest.notCarried);
}

std::string HexBytes(const std::vector<std::uint8_t>& bytes, std::size_t most) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // At most `most` bytes are printed, two lower-case digits each with the high nibble first;
    // "..." is added only when bytes remain. Example: {0x12, 0xAB, 0x00} with most 2 gives
    // "12ab...".
    for (std::size_t k = 0; k < std::min(most, bytes.size()); ++k) {
        hex += kDigits[bytes[k] >> 4];
        hex += kDigits[bytes[k] & 15];
    }
    return bytes.size() > most ? hex + "..." : hex;
}

}  // namespace

std::string ModHunkText(const ModEntry& entry, const ModHunk& hunk) {
    // The byte count comes from oldBytes, and only the first 8 old and new bytes are shown.
    std::string text = ModuleOffsetText(entry.Label(), hunk.offset) + ", " + std::to_string(hunk.oldBytes.size()) + " bytes, old " +
                       HexBytes(hunk.oldBytes, 8) + ", new " + HexBytes(hunk.newBytes, 8);
    // Menu-text detail is added only when HunkTexts yields a value for this hunk.
    if (const auto texts = HunkTexts(hunk)) text += ", " + texts->oldText + " → " + texts->newText;
    if (hunk.exactOnly) text += ", exact only";
    return text;
}

std::string HunkPlaceText(const std::string& label, const HunkPlace& place, std::int64_t dataImageOffset) {
    // A hunk that is already applied returns the shared text alone, with no offset and no image
    // position.
    if (place.placement == HunkPlacement::AlreadyApplied) return kAlreadyAppliedText;
    std::string text = "at " + ModuleOffsetText(label, place.targetOffset);
    if (place.placement == HunkPlacement::AsRecorded) {
        text += " as recorded";
    } else {
        // A negative shift means the context match lies before the recorded offset; the magnitude
        // is printed with a direction word. Example: target 0x830 against base 0x7D0 gives "96
        // bytes later", and nothing is added when the two are equal.
        const std::int64_t shift = place.targetOffset - place.baseOffset;
        text += " by context";
        if (shift != 0) text += ", " + std::to_string(shift > 0 ? shift : -shift) + (shift > 0 ? " bytes later" : " bytes earlier");
    }
    // A negative dataImageOffset suppresses the image position; otherwise the position is the
    // data's start in the image plus the hunk's target offset within the module.
    if (dataImageOffset >= 0) text += " (" + OffsetText(dataImageOffset + place.targetOffset) + ")";
    return text;
}

std::vector<std::string> HunkPlaceLines(const ModEntryOutcome& outcome) {
    std::vector<std::string> lines;
    // Each line names the recorded base offset and length, then where the hunk actually lands.
    for (const HunkPlace& place : outcome.hunks)
        lines.push_back(ModuleOffsetText(outcome.label, place.baseOffset) + " (" + std::to_string(place.length) +
                        " bytes): " + HunkPlaceText(outcome.label, place, outcome.dataImageOffset));
    return lines;
}

std::string ModEntryText(const Mod& mod, const ModEntry& entry) {
    const std::string size = std::to_string(entry.size);
    switch (entry.kind) {
        case ModEntryKind::Module:
            // Modules with hunks report how many hunks they have; modules replaced whole report
            // entry.size instead.
            if (entry.HasHunks())
                return "模块 \"" + entry.Label() + "\": " + std::to_string(entry.hunks.size()) + " 个片段 (按上下文定位)";
            return "模块 \"" + entry.Label() + "\": 新数据 " + size + " 字节";
        case ModEntryKind::Picture: return "开机画面: 新画面 " + size + " 字节";
        case ModEntryKind::Settings: {
            const auto& payload = mod.Payload(entry);
            // A payload shorter than kModSettingsBytes gets the bare heading, so the indexed bytes
            // below are read only from a payload of at least that length.
            if (payload.size() < kModSettingsBytes) return "画面设置";
            return "画面设置: " + PictureModeText(payload[0]) + ", 停留时间 " + DwellText(payload[1]);
        }
        case ModEntryKind::Font:
            // The character count is entry.size divided by kModFontRecordBytes, with any remainder
            // dropped.
            return "字库: 前 " + std::to_string(entry.size / kModFontRecordBytes) + " 个字及其字形";
    }
    // Each enumerator returns inside the switch; this line covers a kind value outside them.
    return entry.Label();
}

std::string ModReadFailedText(std::string_view problem) { return "无法读取改版包:\n" + std::string(problem); }

std::string ModRefusedText(std::string_view fileName, const std::vector<std::string>& refusals) {
    return "改版包 " + std::string(fileName) + " 不能应用到当前固件,未作任何修改:" + Lines(refusals);
}

std::string ModAllAppliedText(std::string_view fileName) {
    return "改版包 " + std::string(fileName) + " 的修改已全部在当前固件中,无需应用";
}

std::string ModApplyQuestion(const Mod& mod, const ModTrial& trial, std::string_view fileName) {
    const ModManifest& manifest = mod.manifest;
    std::vector<std::string> entries;
    for (const ModEntry& entry : manifest.entries) {
        std::string line = ModEntryText(mod, entry);
        // The whole report is searched for each entry, so every outcome with a matching label adds
        // its mark and place lines; an entry with no matching outcome is listed bare.
        for (const ModEntryOutcome& outcome : trial.report.applied) {
            if (outcome.label != entry.Label()) continue;
            if (outcome.alreadyApplied) line += " (已有,无需修改)";
            // Place lines are indented six spaces, nesting them under the entry's two-space
            // indent.
            for (const std::string& place : HunkPlaceLines(outcome)) line += "\n      " + place;
        }
        entries.push_back(std::move(line));
    }
    // The file name is used when the manifest has no title.
    std::string question = "改版包: " + (manifest.title.empty() ? std::string(fileName) : manifest.title);
    if (!manifest.note.empty()) question += "\n说明: " + manifest.note;
    question += "\n\n将应用以下修改:" + Lines(entries);
    if (const std::string notCarried = NotCarried(manifest); !notCarried.empty()) question += "\n\n" + notCarried;
    return question + "\n\n应用到当前固件吗? (应用后可按 Ctrl+Z 撤销)";
}

std::string ModApplyLabel(std::string_view fileName) { return "应用改版包 " + std::string(fileName); }

std::string ModAppliedStatus(std::string_view fileName) { return "已应用改版包: " + std::string(fileName); }

std::string ModAppliedText(std::string_view fileName) { return "已应用改版包:" + std::string(fileName); }

std::string NoModText(std::string_view message, std::string_view nothing) {
    // A message that does not start with kNothingToRecordMessage is a real failure and is shown
    // whole. Otherwise its first line is replaced by `nothing`, and each following line becomes
    // one difference the mod does not carry.
    if (!message.starts_with(kNothingToRecordMessage)) return "无法生成改版包:\n" + std::string(message);
    std::string text(nothing);
    std::vector<std::string> notCarried;
    std::size_t at = message.find('\n');
    while (at != std::string_view::npos) {
        const std::size_t next = message.find('\n', at + 1);
        // Each line runs from just after one newline to the next newline or the end. Spaces and
        // tabs are trimmed from the front; spaces, tabs and carriage returns from the back. A line
        // that trims to nothing, such as one after a trailing newline, is still kept as an empty
        // entry.
        std::string_view line = message.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
        notCarried.emplace_back(line);
        at = next;
    }
    if (!notCarried.empty()) text += "\n改版包不携带的差异:" + Lines(notCarried);
    return text;
}

std::string ModSavedText(const Mod& mod, std::string_view fileName) {
    std::vector<std::string> entries;
    for (const ModEntry& entry : mod.manifest.entries) entries.push_back(ModEntryText(mod, entry));
    std::string text = "改版包已保存:" + std::string(fileName) + Lines(entries);
    if (const std::string notCarried = NotCarried(mod.manifest); !notCarried.empty()) text += "\n" + notCarried;
    return text;
}

std::string ModFileStem(std::string_view fileName) {
    // Only the last dot counts, so a name that starts with its only dot, such as ".zmod", gives an
    // empty stem.
    const std::size_t dot = fileName.rfind('.');
    return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
}

std::string ModTitleText(std::string_view title) { return FirstCharacters(title, kMaxModTitleCharacters); }

std::string ModNoteText(std::string_view note) { return FirstCharacters(note, kMaxModNoteCharacters); }

}  // namespace zelmor
