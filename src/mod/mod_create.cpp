/*
 * Builds a mod from a base image and a modded image, each with its module table. CreateMod refuses
 * a damaged modded image. A Maker then compares the images and records module entries (whole data
 * or hunks), a picture entry, a settings entry and a font entry, and sorts them into apply order.
 * Next it applies the new mod to a copy of the base, fixes CRCs and compares the result with the
 * modded image, listing in notCarried every difference the entries do not reproduce. A mod with no
 * entries is refused with that list. FindModuleByName and ModuleOccurrence give the
 * name-and-occurrence key that ties an entry to a module.
 */
#include "mod/mod_create.h"

#include <algorithm>
#include <cstdlib>

#include "edit/image_state.h"
#include "font/font_library.h"
#include "font/glyph.h"
#include "image/image_check.h"
#include "image/image_diff.h"
#include "image/module_io.h"
#include "image/module_kinds.h"
#include "image/module_crc.h"
#include "mod/mod_apply.h"
#include "mod/mod_hunks.h"
#include "mod/sha256.h"
#include "text/menu_texts.h"
#include "zelmor_version.h"

namespace zelmor {
namespace {


std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A header field as the module grid names it (the comparison's key otherwise).
std::string HeaderFieldName(const std::string& field) {
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"id", "模块标识"},  {"length", "有效长度"}, {"nextOffset", "预置长度"}, {"name", "模块名"},
        {"date", "日期"},    {"reserved", "其他头部字节"}, {"start", "起始地址"},
    };
    // A linear search over the seven pairs; an unknown field is returned unchanged.
    for (const auto& [key, name] : kNames)
        if (field == key) return name;
    return field;
}

// Zeroes [offset, offset + length) clipped to the data; for example, with size 10, offset 8 and
// length 5, bytes 8 and 9 are zeroed, and a negative length zeroes nothing.
void Blank(std::vector<std::uint8_t>& data, std::int64_t offset, std::int64_t length) {
    const std::int64_t size = static_cast<std::int64_t>(data.size());
    const std::int64_t from = std::clamp<std::int64_t>(offset, 0, size);
    // The lower clamp at from keeps the fill range from being reversed.
    const std::int64_t to = std::clamp<std::int64_t>(offset + std::max<std::int64_t>(length, 0), from, size);
    std::fill(data.begin() + from, data.begin() + to, std::uint8_t{0});
}

// The code point and glyph of each character, kModFontRecordBytes each.
std::vector<std::uint8_t> FontRecords(ByteView mainCode, const FontLibrary& l, ByteView glyphs, std::int64_t n) {
    // Each record is the code unit in little-endian order followed by kGlyphBytes of glyph, for
    // the first n characters; this is the layout ApplyFont divides by kModFontRecordBytes.
    std::vector<std::uint8_t> records;
    records.reserve(static_cast<std::size_t>(n) * kModFontRecordBytes);
    for (std::int64_t k = 0; k < n; ++k) {
        // A code unit that cannot be read is written as 0.
        const auto unit = ReadLE16(mainCode, l.codeTableStart + 2 * k).value_or(0);
        records.push_back(static_cast<std::uint8_t>(unit));
        records.push_back(static_cast<std::uint8_t>(unit >> 8));
        const auto glyph = glyphs.subspan(static_cast<std::size_t>(k) * kGlyphBytes, kGlyphBytes);
        records.insert(records.end(), glyph.begin(), glyph.end());
    }
    return records;
}

// The number of leading characters MODDED's library changes (0 when none).
std::int64_t ChangedCharacters(ByteView baseCode, const FontLibrary& b, ByteView moddedCode, const FontLibrary& m) {
    // Only characters both libraries have are compared.
    const std::int64_t count = std::min(b.charCount, m.charCount);
    std::int64_t n = 0;
    for (std::int64_t k = 0; k < count; ++k) {
        bool differs = ReadLE16(baseCode, b.codeTableStart + 2 * k) != ReadLE16(moddedCode, m.codeTableStart + 2 * k);
        // In the standard layout, fixed-size glyph slots are compared; otherwise the per-character
        // start byte and two-byte end entry are compared. A range outside either image counts as a
        // difference.
        if (b.standardLayout) {
            const auto x = SubRange(baseCode, b.glyphDataStart + kGlyphBytes * k, kGlyphBytes);
            const auto y = SubRange(moddedCode, m.glyphDataStart + kGlyphBytes * k, kGlyphBytes);
            differs = differs || !x || !y || !std::equal(x->begin(), x->end(), y->begin(), y->end());
        } else {
            const auto x = SubRange(baseCode, b.startTable + k, 1), y = SubRange(moddedCode, m.startTable + k, 1);
            differs = differs || !x || !y || (*x)[0] != (*y)[0] ||
                      ReadLE16(baseCode, b.endTable + 2 * k) != ReadLE16(moddedCode, m.endTable + 2 * k);
        }
        // n ends one past the last differing index, so unchanged characters before it are carried
        // too: differences at 2 and 7 give n = 8.
        if (differs) n = k + 1;
    }
    return n;
}

class Maker {
public:
    Maker(ByteView base, const ModuleTable& bt, ByteView modded, const ModuleTable& mt)
        : base_(base), bt_(bt), modded_(modded), mt_(mt) {}

    Result<Mod> Make(const ModCreateOptions& options) {
        mod_.manifest.title = options.title;
        mod_.manifest.note = options.note;
        mod_.manifest.writer = std::string("zelmor ") + kVersion;
        // Both font analyses are kept in members because the module, font and not-carried steps
        // all read them.
        const ImageDiff diff = CompareImages(base_, bt_, modded_, mt_);
        baseFont_ = AnalyseFontLibrary(base_, bt_);
        moddedFont_ = AnalyseFontLibrary(modded_, mt_);
        for (const ModuleDiff& d : diff.modules)
            if (auto done = Module(d); !done) return unexpected(done.error());
        if (auto done = Picture(); !done) return unexpected(done.error());
        if (auto done = Settings(diff); !done) return unexpected(done.error());
        if (auto done = Font(); !done) return unexpected(done.error());
        // Entries in apply order: modules, picture, settings, font.
        std::stable_sort(mod_.manifest.entries.begin(), mod_.manifest.entries.end(),
                         [](const ModEntry& a, const ModEntry& b) { return a.kind < b.kind; });
        // This runs after the sort because it applies the mod, and ApplyMod follows manifest
        // order.
        if (auto said = SayNotCarried(); !said) return unexpected(said.error());
        // An empty mod is refused with the notCarried lines appended, so the message says why
        // nothing was recorded.
        if (mod_.manifest.entries.empty()) {
            std::string message = kNothingToRecordMessage;
            for (const std::string& line : mod_.manifest.notCarried) message += "\n  " + line;
            return Fail(ErrorCode::InvalidArgument, message);
        }
        // Moves the mod out; after this the Maker holds a moved-from mod.
        return std::move(mod_);
    }

private:
    void NotCarried(std::string line) { mod_.manifest.notCarried.push_back(std::move(line)); }

    // For entries with a whole payload: records both hashes, stores the payload under payloadName
    // in mod_.payloads, and takes the name-and-occurrence key from the base table's index.
    Status AddEntry(ModEntryKind kind, int baseIndex, ByteView before, std::vector<std::uint8_t> payload, std::string payloadName) {
        ModEntry entry;
        entry.kind = kind;
        entry.module = ModuleNameText(bt_.Module(baseIndex));
        entry.occurrence = ModuleOccurrence(bt_, baseIndex);
        auto baseHash = Sha256Hex(before);
        if (!baseHash) return unexpected(baseHash.error());
        auto newHash = Sha256Hex(payload);
        if (!newHash) return unexpected(newHash.error());
        entry.baseSha256 = *baseHash;
        entry.newSha256 = *newHash;
        entry.payload = std::move(payloadName);
        // A font entry also records the base library, which ApplyFont uses to hold a full-library
        // entry to a target of the same count.
        if (kind == ModEntryKind::Font) {
            entry.baseLibrary = FontLibraryJson(baseFont_);
        }
        mod_.payloads[entry.payload] = std::move(payload);
        mod_.manifest.entries.push_back(std::move(entry));
        return {};
    }

    // A module entry for a module of both images whose data differs beyond what the
    // picture, settings and font entries carry.
    Status Module(const ModuleDiff& d) {
        // Only modules present in both images with a data change are considered; modules found in
        // one image only are reported by SayModule.
        if (!d.a || !d.b || !d.firstChange) return {};
        const int a = *d.a, b = *d.b;
        if (a == 0) return {};                                    // the boot loader is never carried
        if (bt_.Picture() && a == bt_.PictureIndex()) return {};  // the picture entry
        auto before = ModuleData(bt_, a, base_);
        auto after = ModuleData(mt_, b, modded_);
        if (!before || !after) return {};  // said with what is not carried
        const std::int64_t length = static_cast<std::int64_t>(before->size());
        // The ranges the settings and font entries carry, as they lie in either image.
        const ByteRanges carried = JoinRanges(CarriedRanges(bt_, baseFont_, a, length),
                                              CarriedRanges(mt_, moddedFont_, b, static_cast<std::int64_t>(after->size())));
        // Both copies are blanked over those ranges, so a change found only there yields no module
        // entry.
        std::vector<std::uint8_t> x = *before, y = *after;
        for (const auto& [from, to] : carried) {
            Blank(x, from, to - from);
            Blank(y, from, to - from);
        }
        if (x == y) return {};
        // Hunks are tried only for equal lengths; a change of length always records the whole
        // data.
        if (after->size() == before->size()) {
            // The changed bytes as hunks, unless they pass the hunk limits.
            if (auto hunks = MakeHunks(*before, *after, carried, TextSpans(a, b, *before, *after))) {
                // Both hashes leave out only the base's carried ranges, matching the masking
                // ApplyHunks applies to the module it targets.
                const ByteRanges baseCarried = CarriedRanges(bt_, baseFont_, a, length);
                auto baseHash = Sha256Without(*before, baseCarried);
                if (!baseHash) return unexpected(baseHash.error());
                auto newHash = Sha256Without(*after, baseCarried);
                if (!newHash) return unexpected(newHash.error());
                ModEntry entry;
                entry.kind = ModEntryKind::Module;
                entry.module = ModuleNameText(bt_.Module(a));
                entry.occurrence = ModuleOccurrence(bt_, a);
                entry.baseSha256 = *baseHash;
                entry.newSha256 = *newHash;
                entry.dataLength = length;
                entry.hunks = std::move(*hunks);
                mod_.manifest.entries.push_back(std::move(entry));
                // Any hunk entry marks the manifest with kModHunkFormatVersion.
                mod_.manifest.formatVersion = kModHunkFormatVersion;
                return {};
            }
        }
        // Payload names count the entries so far: with two entries recorded, this one is
        // module-3.bin.
        const std::string payload = "module-" + std::to_string(mod_.manifest.entries.size() + 1) + ".bin";
        return AddEntry(ModEntryKind::Module, a, *before, std::move(*after), payload);
    }

    // The menu texts of the main code in either image, each with the zero before and after it.
    ByteRanges TextSpans(int a, int b, ByteView before, ByteView after) const {
        // Spans are given only for the main-code module of both images, and only when the base
        // module is unpacked.
        if (a != bt_.Holder(TablePosition::MainCode) || b != mt_.Holder(TablePosition::MainCode) || bt_.Module(a).packed)
            return {};
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        for (const auto& [data, font] : {std::pair{before, &baseFont_}, std::pair{after, &moddedFont_}})
            for (const MenuText& text : FindMenuTexts(data, *font))
                spans.emplace_back(text.moduleOffset - (text.moduleOffset > 0 ? 1 : 0),
                                   text.room + 1 + (text.moduleOffset > 0 ? 1 : 0));
        // Spans of either image may overlap: each is kept as it is.
        ByteRanges out;
        for (const auto& [offset, length] : spans) out.emplace_back(offset, offset + length);
        return out;
    }

    Status Picture() {
        // No entry when either image lacks a picture module; SayNotCarried lists that case.
        if (!bt_.Picture() || !mt_.Picture()) return {};
        const auto stream = [](ByteView image, const ModuleTable& t) {
            return ModuleDataBytes(image, t.Module(t.PictureIndex()));
        };
        const auto before = stream(base_, bt_);
        const auto after = stream(modded_, mt_);
        if (!before || !after) return {};  // said with what is not carried
        if (std::equal(before->begin(), before->end(), after->begin(), after->end())) return {};
        return AddEntry(ModEntryKind::Picture, bt_.PictureIndex(), *before, std::vector<std::uint8_t>(after->begin(), after->end()),
                        "picture.m1v");
    }

    Status Settings(const ImageDiff& diff) {
        // No entry when the settings were not compared or did not change.
        if (!diff.settings || diff.settings->Same()) return {};
        const SettingsDiff& s = *diff.settings;
        const std::uint8_t before[2] = {static_cast<std::uint8_t>(s.modeA), static_cast<std::uint8_t>(s.dwellA)};
        std::vector<std::uint8_t> after = {static_cast<std::uint8_t>(s.modeB), static_cast<std::uint8_t>(s.dwellB)};
        // The settings entry is keyed to the module holding the mode byte.
        return AddEntry(ModEntryKind::Settings, bt_.Holder(TablePosition::ModeByte), ByteView(before, 2),
                        std::move(after), "settings.bin");
    }

    Status Font() {
        const ByteView baseCode = MainCodeData(base_, bt_);
        const ByteView moddedCode = MainCodeData(modded_, mt_);
        // A font entry needs a located library in both images.
        if (!baseFont_.located() || !moddedFont_.located()) return {};
        const std::int64_t n = ChangedCharacters(baseCode, baseFont_, moddedCode, moddedFont_);
        std::vector<std::uint8_t> after;
        if (n > 0) {
            auto baseGlyphs = LibraryGlyphs(baseFont_, baseCode);
            auto moddedGlyphs = LibraryGlyphs(moddedFont_, moddedCode);
            // Unreadable glyphs are listed as not carried instead of failing creation.
            if (!baseGlyphs || !moddedGlyphs) {
                NotCarried("字库的字形无法读出");
                return {};
            }
            after = FontRecords(moddedCode, moddedFont_, *moddedGlyphs, n);
            // before holds the base's first n records, so the entry's base hash covers the same
            // characters as its payload.
            const std::vector<std::uint8_t> before = FontRecords(baseCode, baseFont_, *baseGlyphs, n);
            if (auto added = AddEntry(ModEntryKind::Font, bt_.Holder(TablePosition::MainCode), before, after,
                                      "font.bin");
                !added)
                return added;
        }
        return {};
    }

    // What the mod does not give back: the mod is applied to a copy of BASE as a user applies
    // it, saved with every CRC fixed, and compared with MODDED; whatever still differs is said,
    // never dropped silently, and nothing the entries carry is listed. So the list is empty
    // exactly when the mod turns BASE into MODDED byte for byte.
    Status SayNotCarried() {
        // Starts from a fresh walk of the base, as an open does, so the check sees what a user's
        // apply would produce.
        std::vector<std::uint8_t> result(base_.begin(), base_.end());
        ImageState state;
        RewalkImage(result, state, WalkReason::Open);
        // A refusal here means the mod cannot reproduce itself on its own base; each refusal is
        // listed.
        const ModApplyReport report = ApplyMod(result, state, mod_);
        for (const std::string& refusal : report.refusals) NotCarried("应用到原固件时被拒绝: " + refusal);
        ModuleTable table;
        WalkModuleChain(result, table);
        (void)FixModuleCrcs(table, result);
        // Walked again after the CRC fix, so the table used in the comparison matches the fixed
        // bytes.
        WalkModuleChain(result, table);
        // Byte-for-byte equality ends the check with nothing added.
        if (std::equal(result.begin(), result.end(), modded_.begin(), modded_.end())) return {};
        const std::size_t before = mod_.manifest.notCarried.size();
        const ImageDiff diff = CompareImages(result, table, modded_, mt_);
        if (bt_.Picture().has_value() != mt_.Picture().has_value()) NotCarried("只有一个固件有图片模块");
        for (const ModuleDiff& d : diff.modules) SayModule(d, result, table);
        if (diff.outside.bytesChanged > 0)
            NotCarried("模块以外的 " + std::to_string(diff.outside.bytesChanged) + " 字节 (空闲区、文件末尾) 改变");
        // When the detailed comparison named nothing yet bytes still differ, a count is listed so
        // no difference goes unsaid: sizes 100 and 102 with 3 differing shared bytes give 5.
        if (mod_.manifest.notCarried.size() == before) {
            std::int64_t differing = std::abs(static_cast<std::int64_t>(result.size()) - static_cast<std::int64_t>(modded_.size()));
            for (std::size_t k = 0; k < std::min(result.size(), modded_.size()); ++k) differing += result[k] != modded_[k];
            NotCarried("应用后仍有 " + std::to_string(differing) + " 字节与改版固件不同");
        }
        return {};
    }

    // What still differs in one module of the result and MODDED.
    void SayModule(const ModuleDiff& d, ByteView result, const ModuleTable& rt) {
        const std::string name = Quoted(d.name);
        if (!d.a) return NotCarried("只在改版固件中的模块 " + name);
        if (!d.b) return NotCarried("只在原固件中的模块 " + name);
        std::vector<std::string> moved, header;
        for (const std::string& field : d.fields)
            (field == "start" || field == "nextOffset" ? moved : header).push_back(HeaderFieldName(field));
        const auto join = [](const std::vector<std::string>& v) {
            std::string text;
            for (const std::string& s : v) text += (text.empty() ? "" : ", ") + s;
            return text;
        };
        if (!moved.empty()) NotCarried("模块 " + name + " 的位置或空间改变 (" + join(moved) + ")");
        if (!header.empty()) NotCarried("模块 " + name + " 的头部字段改变 (" + join(header) + ")");
        if (!d.firstChange) return;
        const int a = *d.a, b = *d.b;
        // The boot module's data is never carried, so any change to it is listed.
        if (a == 0) return NotCarried("引导模块 " + name + " 的数据改变");
        // A module whose data cannot be read in either image is reported instead of counted.
        if (!ModuleData(rt, a, result) || !ModuleData(mt_, b, modded_))
            return NotCarried("模块 " + name + " 的数据无法读出 (解压失败)");
        std::int64_t left = d.dataBytesChanged;
        // In the main-code module, font library bytes are counted apart and subtracted, since the
        // font entry carries only the leading changed characters.
        if (a == rt.Holder(TablePosition::MainCode) && b == mt_.Holder(TablePosition::MainCode)) {
            const FontLibrary resultFont = AnalyseFontLibrary(result, rt);
            if (resultFont.located() != moddedFont_.located()) NotCarried("只有一个固件中找到字库");
            // Library bytes are counted only when both libraries share position, count and layout;
            // otherwise they all stay in the module's total.
            const std::int64_t library = SameRecord(resultFont, moddedFont_)
                                             ? LibraryBytesDiffering(MainCodeData(result, rt), MainCodeData(modded_, mt_))
                                             : 0;
            if (library > 0)
                NotCarried("字库中 " + std::to_string(library) + " 字节的改变不在改版包中 (改版包只带前 " +
                           std::to_string(FontEntryCharacters()) + " 个字的编码与字形)");
            left -= library;
        }
        if (left > 0) NotCarried("模块 " + name + " 的 " + std::to_string(left) + " 字节数据改变不在改版包中");
    }

    static bool SameRecord(const FontLibrary& x, const FontLibrary& y) {
        return x.located() && y.located() && x.codeTableStart == y.codeTableStart && x.glyphDataStart == y.glyphDataStart &&
               x.charCount == y.charCount && x.standardLayout == y.standardLayout;
    }

    // The bytes of MODDED's font library that differ in `x` and `y` (main code data).
    std::int64_t LibraryBytesDiffering(ByteView x, ByteView y) const {
        std::int64_t count = 0;
        // Indices are clipped to [0, size of the shorter data).
        const std::int64_t size = static_cast<std::int64_t>(std::min(x.size(), y.size()));
        for (const auto& [offset, length] : FontLibraryRanges(moddedFont_))  // a range may run past the data (the map's)
            for (std::int64_t i = std::max<std::int64_t>(offset, 0); i < std::min(offset + length, size); ++i)
                count += x[static_cast<std::size_t>(i)] != y[static_cast<std::size_t>(i)];
        return count;
    }

    // The characters the font entry carries (0 without one).
    std::int64_t FontEntryCharacters() const {
        // Font adds at most one font entry; the first one found gives the record count.
        for (const ModEntry& entry : mod_.manifest.entries)
            if (entry.kind == ModEntryKind::Font) return static_cast<std::int64_t>(mod_.Payload(entry).size() / kModFontRecordBytes);
        return 0;
    }

    ByteView base_;
    const ModuleTable& bt_;
    ByteView modded_;
    const ModuleTable& mt_;
    FontLibrary baseFont_, moddedFont_;
    Mod mod_;
};

}  // namespace

int FindModuleByName(const ModuleTable& table, const std::string& name, int occurrence) {
    // occurrence is 1-based: the first module with the name is occurrence 1, and an occurrence of
    // 0 or less never matches and gives -1.
    int seen = 0;
    for (int i = 0; i < table.count; ++i)
        if (ModuleNameText(table.Module(i)) == name && ++seen == occurrence) return i;
    return -1;
}

int ModuleOccurrence(const ModuleTable& table, int i) {
    // An index outside the table gives 1.
    if (!table.HasModule(i)) return 1;
    const std::string name = ModuleNameText(table.Module(i));
    int k = 0;
    // Counts the modules up to and including i that share its name; for names A, B, A, index 2
    // gives 2, and FindModuleByName(A, 2) returns 2.
    for (int j = 0; j <= i; ++j) k += ModuleNameText(table.Module(j)) == name;
    return k;
}

Result<Mod> CreateMod(ByteView base, const ModuleTable& baseTable, ByteView modded, const ModuleTable& moddedTable,
                      const ModCreateOptions& options) {
    // Damage in the modded image is refused, listing every line FindDamage returns; the base image
    // is not checked here.
    if (const auto damage = FindDamage(modded, moddedTable, true); !damage.empty()) {
        std::string message = "改版固件已损坏,不能据此生成改版包:";
        for (const std::string& line : damage) message += "\n  " + line;
        return Fail(ErrorCode::CorruptData, message);
    }
    return Maker(base, baseTable, modded, moddedTable).Make(options);
}

}  // namespace zelmor
