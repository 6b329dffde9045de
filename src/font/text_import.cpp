/*
 * Rewrites a font library in the main code buffer from a character list in UTF-16LE with a byte
 * order mark: the code table, the GB2312 map records and the glyph data. ImportList first
 * validates the list (size, one two-byte GB2312 character per unit, U+4E00 first and only once, no
 * repeats) and checks that every target range fits. It then optionally keeps the stored glyphs of
 * characters already held, draws or takes the rest, and merges them into whole or trimmed form
 * before writing anything. Trimmed data beyond the library's capacity is refused unless the
 * AllowGlyphCut callback accepts the cut.
 */
#include "font/text_import.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "common/cp936.h"
#include "common/file_io.h"
#include "font/character_list.h"
#include "font/glyph.h"
#include "font/library_text.h"

namespace zelmor {
namespace {

bool IsGb2312Pair(ByteView bytes) {
    // The same byte ranges as IsGb2312Character, tested on bytes already converted.
    return bytes.size() == 2 && bytes[0] >= 0xA1 && bytes[0] <= 0xF7 && bytes[1] >= 0xA1 && bytes[1] <= 0xFE;
}

std::string CharacterName(char16_t unit) {
    char text[16];
    // "U+" plus four to six hex digits always fits in 16 bytes.
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(unit));
    std::string name = text;
    // Control characters and lone surrogates get only the hex form, since they cannot be shown or
    // converted on their own.
    if (unit >= 0x20 && (unit < 0xD800 || unit > 0xDFFF)) name += " \"" + Utf16ToUtf8(std::u16string(1, unit)) + "\"";
    return name;
}

// Whether [offset, offset + length) lies inside a buffer of `size` bytes.
bool Fits(std::int64_t offset, std::int64_t length, std::size_t size) {
    // Compared by subtraction so offset + length cannot overflow. With size 10 and offset 8, a
    // length of 2 fits and a length of 3 does not.
    return offset >= 0 && length >= 0 && offset <= static_cast<std::int64_t>(size) &&
           length <= static_cast<std::int64_t>(size) - offset;
}

void Put16(MutableByteView bytes, std::size_t offset, std::uint16_t value) {
    // Little-endian, the order the code table, end table and map records use.
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t Get16(ByteView bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// A map record that holds a two-byte GB2312 code and that code's own code point.
[[nodiscard]] bool ValidMapRecord(ByteView bytes, std::int64_t at, std::uint16_t& code) {
    if (at < 0 || !Fits(at, 4, bytes.size())) return false;
    code = Get16(bytes, static_cast<std::size_t>(at));
    // Codes are held as lead * 256 + trail, so the high byte is the lead: 0xB0A1 becomes {B0, A1}.
    const std::uint8_t gb[2] = {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    if (!IsGb2312Pair(ByteView(gb, 2))) return false;
    const std::u16string unit = Cp936ToUtf16(ByteView(gb, 2));
    // The record is valid only when the code converts to a single UTF-16 unit equal to the stored
    // code point.
    return unit.size() == 1 && static_cast<std::uint16_t>(unit[0]) == Get16(bytes, static_cast<std::size_t>(at) + 2);
}

// The codes of the map around `mapTable`: the run of valid records in ascending code
// that contains the record at mapTable.
std::vector<bool> MapCodes(ByteView mainCode, std::int64_t mapTable) {
    std::vector<bool> held(65536, false);
    std::uint16_t code = 0;
    std::uint16_t previous = 0;
    // If the record at mapTable is not valid, every code reads as absent, so the import rewrites
    // the map.
    if (!ValidMapRecord(mainCode, mapTable, previous)) return held;
    held[previous] = true;
    const std::uint16_t first = previous;
    // The forward scan stops at the first invalid record or the first code that does not rise, so
    // only a strictly ascending run counts.
    for (std::int64_t at = mapTable + 4; ValidMapRecord(mainCode, at, code) && code > previous; at += 4) held[previous = code] = true;
    previous = first;
    // `previous` is reset to the starting record's code so that the backward scan also demands
    // strictly falling codes from that point.
    for (std::int64_t at = mapTable - 4; ValidMapRecord(mainCode, at, code) && code < previous; at -= 4) held[previous = code] = true;
    return held;
}

// A held character's glyph as stored: its start byte and its trimmed bytes (all 72 in
// the standard layout).
struct KeptGlyph {
    std::uint8_t start = 0;
    std::vector<std::uint8_t> bytes;
};

// The list's 72-byte glyphs: kept ones as stored, the others from `drawn` in order.
std::vector<std::uint8_t> MergeWholeGlyphs(const std::vector<std::optional<KeptGlyph>>& kept, ByteView drawn) {
    std::vector<std::uint8_t> out;
    out.reserve(kept.size() * kGlyphBytes);
    // `next` advances only past non-kept entries. `drawn` must therefore hold one 72-byte glyph
    // for each empty slot, in list order.
    std::size_t next = 0;
    for (const auto& glyph : kept) {
        if (glyph) {
            out.insert(out.end(), glyph->bytes.begin(), glyph->bytes.end());
        } else {
            out.insert(out.end(), drawn.begin() + static_cast<std::ptrdiff_t>(next), drawn.begin() + static_cast<std::ptrdiff_t>(next + kGlyphBytes));
            next += kGlyphBytes;
        }
    }
    return out;
}

// The list's trimmed glyphs, the running total from `firstEnd`: kept ones with their
// stored start byte and bytes, the others trimmed from `drawn` in order.
Result<TrimmedGlyphs> MergeTrimmedGlyphs(const std::vector<std::optional<KeptGlyph>>& kept, ByteView drawn,
                                         std::uint32_t firstEnd) {
    // All drawn glyphs are trimmed together. Their ends are cumulative within `fresh`, so glyph i
    // spans [ends[i - 1], ends[i]). For example, ends 30 and 72 give the second glyph bytes
    // 30..71.
    auto fresh = TrimGlyphs(drawn);
    if (!fresh) return unexpected(fresh.error());
    TrimmedGlyphs out;
    // The ends continue from firstEnd (the symbol bytes placed before the list), while `data`
    // holds only the list's own bytes.
    out.total = firstEnd;
    std::size_t next = 0;
    for (const auto& glyph : kept) {
        std::uint8_t start = 0;
        ByteView bytes;
        if (glyph) {
            start = glyph->start;
            bytes = glyph->bytes;
        } else {
            const std::uint16_t from = next == 0 ? 0 : fresh->ends[next - 1];
            start = fresh->starts[next];
            bytes = ByteView(fresh->data).subspan(from, fresh->ends[next] - from);
            ++next;
        }
        // Checked before adding, so every end stored below fits in 16 bits.
        if (out.total + bytes.size() > static_cast<std::uint32_t>(kMaxTrimmedBytes))
            return Fail(ErrorCode::TooLarge, "裁剪后的字形数据超过 65535 字节");
        out.data.insert(out.data.end(), bytes.begin(), bytes.end());
        out.total += static_cast<std::uint32_t>(bytes.size());
        out.starts.push_back(start);
        out.ends.push_back(static_cast<std::uint16_t>(out.total));
    }
    return out;
}

}  // namespace

std::string GlyphCutRefusal(const GlyphCut& cut) {
    // Fills the GlyphCut numbers into the refusal text, which ends by naming the --allow-cut
    // option.
    return "字库放不下: 只能放下 " + std::to_string(cut.fit) + " 个字,要导入 " + std::to_string(cut.asked) +
           " 个字 (字形数据需要 " + std::to_string(cut.needed) + " 字节,字库只有 " + std::to_string(cut.capacity) +
           " 字节);已拒绝,未写入 (--allow-cut 可照样切除尾部)";
}

std::string KeptGlyphsText(const TextImportResult& result) {
    return "保留 " + std::to_string(result.kept) + " 个原有字形, 新画 " + std::to_string(result.drawn) + " 个字形";
}

std::string UnreadableGlyphsText(const std::string& unreadable) {
    return "这些字的原有字形已损坏, 已重新画出: " + unreadable;
}

std::string GlyphDataCutText(const GlyphCut& cut) { return std::string(kGlyphDataCutMessage) + "\n受影响的字: " + cut.affected; }

// Each record is four bytes, code then code point, both little-endian. Extra entries in the longer
// span are dropped.
std::vector<std::uint8_t> BuildMapRecords(std::span<const std::uint16_t> codes, std::span<const std::uint16_t> codePoints) {
    const std::size_t n = std::min(codes.size(), codePoints.size());
    std::vector<std::uint8_t> records(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        Put16(records, 4 * i, codes[i]);
        Put16(records, 4 * i + 2, codePoints[i]);
    }
    return records;
}

Status CheckListFileSize(const FontLibrary& library, std::uint64_t fileBytes) {
    // Half the file size counts the byte order mark as one character, hence the + 1. With
    // charCount 100, a 204-byte file gives d = 102 and is refused as one character over.
    const std::uint64_t d = fileBytes / 2;  // the byte order mark counted
    if (d > static_cast<std::uint64_t>(std::max(library.charCount, 0)) + 1)
        return Fail(ErrorCode::TooLarge, kTooManyCharactersPrefix + std::to_string(d - library.charCount - 1) +
                                             kTooManyCharactersSuffix);
    // The byte order mark is excluded here, and the count is checked against kMaxImportCharacters.
    if (fileBytes >= 2 && (fileBytes - 2) / 2 > kMaxImportCharacters) return Fail(ErrorCode::TooLarge, kTextTooLongMessage);
    return {};
}

Result<std::vector<std::uint8_t>> ReadCharacterListFile(const std::filesystem::path& path, const FontLibrary& library) {
    const auto size = InputFileSize(path);
    if (!size) return unexpected(size.error());
    // The size is checked before reading, so a file too large is never loaded.
    if (auto fits = CheckListFileSize(library, *size); !fits) return unexpected(fits.error());
    return ReadInputFile(path, *size, "字表文件");
}

namespace {

// The text import with the glyphs drawn (`given` empty) or given.
Result<TextImportResult> ImportList(MutableByteView mainCode, const FontLibrary& library, ByteView listFile,
                                    const RasterSettings& settings, const RenderCallbacks& callbacks,
                                    const AllowGlyphCut& allowCut, const std::optional<ByteView>& given, bool keepGlyphs) {
    if (!CanImportText(library)) return Fail(ErrorCode::NotFound, kNoLibraryMessage);
    // FF FE is the UTF-16 little-endian byte order mark.
    if (listFile.size() < 2 || listFile[0] != 0xFF || listFile[1] != 0xFE)
        return Fail(ErrorCode::InvalidArgument, kNotUnicodeListMessage);
    // Repeated here because `listFile` may come from a caller other than ReadCharacterListFile.
    if (auto fits = CheckListFileSize(library, listFile.size()); !fits) return unexpected(fits.error());
    // An odd trailing byte is ignored.
    const std::size_t n = (listFile.size() - 2) / 2;
    if (n == 0) return Fail(ErrorCode::InvalidArgument, kEmptyListMessage);

    // The list: every character one two-byte GB2312 character, none repeated.
    std::vector<std::uint16_t> codePoints(n);
    std::vector<std::uint8_t> text;  // T: the list in code page 936, list order
    text.reserve(2 * n);
    std::vector<std::uint16_t> codes(n);  // lead * 256 + trail, list order
    for (std::size_t k = 0; k < n; ++k) {
        const auto unit = static_cast<char16_t>(listFile[2 + 2 * k] | listFile[3 + 2 * k] << 8);
        codePoints[k] = unit;
        // A zero unit gets no bytes, so it fails the pair test below as not GB2312.
        const std::vector<std::uint8_t> gb = unit == 0 ? std::vector<std::uint8_t>{} : Utf16ToCp936(std::u16string(1, unit));
        if (!IsGb2312Pair(gb))
            return Fail(ErrorCode::InvalidArgument, "字表第 " + std::to_string(k + 1) + " 个字 " + CharacterName(unit) +
                                                        " 不是 GB2312 双字节字符,请删除");
        text.insert(text.end(), gb.begin(), gb.end());
        // For example, lead B0 and trail A1 give 0xB0A1, the form the map and MapCodes use.
        codes[k] = static_cast<std::uint16_t>(gb[0] << 8 | gb[1]);
    }
    // The locator finds the code table by its U+4E00: a list that does not start with it,
    // or holds it again further on, would leave a saved image whose library is misread.
    if (codePoints[0] != 0x4E00) return Fail(ErrorCode::InvalidArgument, kListStartMessage);
    // The reported position is 1-based: the second list entry is "第 2 个字".
    if (std::find(codePoints.begin() + 1, codePoints.end(), 0x4E00) != codePoints.end())
        return Fail(ErrorCode::InvalidArgument, "字表第 " +
                                                    std::to_string(std::find(codePoints.begin() + 1, codePoints.end(), 0x4E00) -
                                                                   codePoints.begin() + 1) +
                                                    " 个字 U+4E00 \"一\" 重复,请删除");
    auto sorted = SortUniqueCodes(codes);
    if (!sorted) return unexpected(sorted.error());
    // A result shorter than the list is taken as a repeated code. The rescan then names the first
    // repeat in list order.
    if (sorted->size() != n) {
        std::vector<bool> seen(65536, false);
        for (std::size_t k = 0; k < n; ++k) {
            if (seen[codes[k]])
                return Fail(ErrorCode::InvalidArgument, "字表第 " + std::to_string(k + 1) + " 个字 " +
                                                            CharacterName(static_cast<char16_t>(codePoints[k])) +
                                                            " 重复,请删除");
            seen[codes[k]] = true;
        }
    }
    // The map: the codes ascending, each with its own code point.
    std::vector<std::uint16_t> codePointOf(65536, 0);
    // The codes are unique by now, so each slot is set exactly once.
    for (std::size_t k = 0; k < n; ++k) codePointOf[codes[k]] = codePoints[k];
    std::vector<std::uint16_t> mapCodePoints;
    mapCodePoints.reserve(n);
    for (const std::uint16_t code : *sorted) mapCodePoints.push_back(codePointOf[code]);
    const std::vector<std::uint8_t> mapRecords = BuildMapRecords(*sorted, mapCodePoints);

    // Every place written must lie inside the main code data.
    const std::size_t size = mainCode.size();
    const std::int64_t count = static_cast<std::int64_t>(n);
    // When symbol glyphs sit before the list's, their symbolBase bytes offset every end entry.
    const bool symbols = library.diamondBefore || library.quotesBefore;
    const std::uint32_t symbolBase = symbols ? static_cast<std::uint32_t>(library.symbolBase) : 0;
    // A negative mapTable means there is no map, so its range is checked only when one exists.
    if (!Fits(library.codeTableStart, 2 * count, size) ||
        (library.mapTable >= 0 && !Fits(library.mapTable, 4 * count, size)))
        return Fail(ErrorCode::OutOfRange, "字库的码表超出主程序范围");
    // The standard layout stores 72 bytes per character and has no start or end tables, so only
    // the glyph area is checked.
    if (library.standardLayout ? !Fits(library.glyphDataStart, kGlyphBytes * count, size)
                               : (!Fits(library.startTable, count, size) || !Fits(library.endTable, 2 * count, size) ||
                                  !Fits(library.glyphDataStart, library.glyphCapacity, size)))
        return Fail(ErrorCode::OutOfRange, "字库数据超出主程序范围");

    TextImportResult result;
    result.characters = static_cast<std::int32_t>(n);
    // The held characters' glyphs, read before anything is written over them.
    std::vector<std::optional<KeptGlyph>> kept(n);
    // Read before the code table is overwritten, because the lookup depends on the library's
    // current table.
    if (keepGlyphs) {
        auto held = HeldCharacters::Read(library, mainCode);
        if (!held) return unexpected(held.error());
        for (std::size_t k = 0; k < n; ++k) {
            const std::int32_t index = held->IndexOf(codePoints[k]);
            if (index < 0) continue;
            const auto stored = ReadStoredGlyph(library, mainCode, index);
            if (!stored) {
                // A held glyph that cannot be read is redrawn like a new one and named in
                // `unreadable`.
                result.unreadable += (result.unreadable.empty() ? "" : ", ") + CharacterName(static_cast<char16_t>(codePoints[k]));
                continue;
            }
            kept[k] = KeptGlyph{stored->start, std::vector<std::uint8_t>(stored->bytes.begin(), stored->bytes.end())};
            ++result.kept;
        }
    }
    std::vector<std::uint8_t> drawnText;
    for (std::size_t k = 0; k < n; ++k)
        if (!kept[k]) drawnText.insert(drawnText.end(), text.begin() + 2 * k, text.begin() + 2 * k + 2);
    result.drawn = static_cast<std::int32_t>(drawnText.size() / 2);
    // Stays empty when every character is kept, which is enough since the merge functions then
    // read nothing from it.
    Result<RenderResult> render = RenderResult{};
    if (given) {
        // Given glyphs must cover every list character. ImportGlyphsToFontLibrary passes
        // keepGlyphs false, so every slot takes one.
        if (given->size() != kGlyphBytes * n)
            return Fail(ErrorCode::InvalidArgument, "字形数据有 " + std::to_string(given->size()) + " 字节,应为 " +
                                                        std::to_string(n) + " 个字的 " + std::to_string(kGlyphBytes * n) + " 字节");
        render->glyphs.assign(given->begin(), given->end());
        render->glyphCount = static_cast<int>(n);
    } else if (!drawnText.empty()) {
        render = RenderGlyphs(settings, drawnText, callbacks);  // an empty text would draw the whole grid
    }
    if (!render) return unexpected(render.error());
    if (render->cancelled) return Fail(ErrorCode::InvalidArgument, "导入已取消");
    // Guarantees that the merges read whole glyphs inside `render->glyphs`.
    if (render->glyphs.size() < drawnText.size() / 2 * kGlyphBytes) return Fail(ErrorCode::InvalidArgument, "字形未画全");
    TrimmedGlyphs trimmed;
    std::vector<std::uint8_t> wholeGlyphs;  // standard layout
    if (library.standardLayout) {
        wholeGlyphs = MergeWholeGlyphs(kept, render->glyphs);
    } else {
        auto t = MergeTrimmedGlyphs(kept, render->glyphs, symbolBase);
        if (!t) return unexpected(t.error());
        trimmed = std::move(*t);
        // Capacity is compared with the list's data alone; the ends still include symbolBase.
        if (library.glyphCapacity < static_cast<std::int64_t>(trimmed.data.size())) {
            GlyphCut& cut = result.cut;
            cut.asked = static_cast<std::int32_t>(n);
            cut.needed = static_cast<std::uint32_t>(trimmed.data.size());
            cut.capacity = library.glyphCapacity;
            // `fit` counts leading characters whose end, less symbolBase, stays within capacity.
            // With capacity 1000, a symbolBase of 0 and ends 400, 800 and 1200, fit is 2.
            while (cut.fit < cut.asked &&
                   static_cast<std::int64_t>(trimmed.ends[static_cast<std::size_t>(cut.fit)]) - symbolBase <= library.glyphCapacity)
                ++cut.fit;
            for (std::int32_t k = cut.fit; k < cut.asked; ++k) {
                // At most 20 names are listed, followed by the total number affected.
                if (k - cut.fit == 20) {
                    cut.affected += "... (共 " + std::to_string(cut.asked - cut.fit) + " 个字)";
                    break;
                }
                cut.affected += (k > cut.fit ? ", " : "") + CharacterName(static_cast<char16_t>(codePoints[static_cast<std::size_t>(k)]));
            }
            // Without a callback, or when it declines, the import fails before any byte of
            // mainCode has changed.
            if (!allowCut || !allowCut(cut)) return Fail(ErrorCode::DoesNotFit, GlyphCutRefusal(cut));
        }
    }
    // A map that already holds every list character's record is left as it is.
    bool mapNeeded = library.mapTable >= 0;
    // Only codes missing from the existing ascending run force the whole map to be rewritten.
    if (mapNeeded) {
        const std::vector<bool> held = MapCodes(mainCode, library.mapTable);
        mapNeeded = std::any_of(codes.begin(), codes.end(), [&](std::uint16_t code) { return !held[code]; });
    }

    // Nothing has been written so far; from here on every write fits.
    std::copy_n(listFile.begin() + 2, 2 * n, mainCode.begin() + library.codeTableStart);
    if (mapNeeded) {
        std::copy(mapRecords.begin(), mapRecords.end(), mainCode.begin() + library.mapTable);
        result.mapWritten = true;
    }
    if (library.standardLayout) {
        std::copy(wholeGlyphs.begin(), wholeGlyphs.end(), mainCode.begin() + library.glyphDataStart);
        result.trimmedBytes = static_cast<std::uint32_t>(wholeGlyphs.size());
    } else {
        std::size_t total = trimmed.data.size();
        result.trimmedBytes = static_cast<std::uint32_t>(total);
        // When cut, exactly capacity bytes of data are written, covering the whole area. The end
        // table still receives all n entries.
        if (library.glyphCapacity < static_cast<std::int64_t>(total)) {
            total = static_cast<std::size_t>(std::max(library.glyphCapacity, 0));
            result.glyphDataCut = true;
        } else {
            // The area is filled with 0xFF first so the bytes behind the new data do not keep old
            // glyph bytes.
            std::fill_n(mainCode.begin() + library.glyphDataStart, library.glyphCapacity, std::uint8_t{0xFF});
        }
        std::copy(trimmed.starts.begin(), trimmed.starts.end(), mainCode.begin() + library.startTable);
        for (std::size_t k = 0; k < n; ++k)
            Put16(mainCode, static_cast<std::size_t>(library.endTable) + 2 * k, trimmed.ends[k]);
        std::copy_n(trimmed.data.begin(), total, mainCode.begin() + library.glyphDataStart);
    }
    result.render = std::move(*render);
    return result;
}

}  // namespace

Result<TextImportResult> ImportTextToFontLibrary(MutableByteView mainCode, const FontLibrary& library, ByteView listFile,
                                                 const RasterSettings& settings, const RenderCallbacks& callbacks,
                                                 const AllowGlyphCut& allowCut, bool keepGlyphs) {
    // Draws the glyphs that are not kept, with the given settings and callbacks.
    return ImportList(mainCode, library, listFile, settings, callbacks, allowCut, std::nullopt, keepGlyphs);
}

Result<TextImportResult> ImportGlyphsToFontLibrary(MutableByteView mainCode, const FontLibrary& library, ByteView listFile,
                                                   ByteView glyphs, const AllowGlyphCut& allowCut) {
    // Takes the given glyphs for every character, with default settings, no callbacks and no kept
    // glyphs.
    return ImportList(mainCode, library, listFile, RasterSettings{}, {}, allowCut, glyphs, false);
}

}  // namespace zelmor
