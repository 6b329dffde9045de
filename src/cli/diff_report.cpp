/*
 * Turns an ImageComparison into the diff report in two forms: one JSON object, or lines of English
 * text. Each part of a comparison has a JSON builder and a line builder: each module, the
 * settings, the font, the picture, and the bytes outside the modules. A line builder returns an
 * empty string when its part is unchanged, and ComparisonText drops empty lines, so a comparison
 * with nothing changed gives empty text. The JSON form keeps every part and writes null for a
 * missing side.
 */
#include "cli/diff_report.h"

#include <sstream>

#include "common/json.h"
#include "common/terminal_text.h"

namespace zelmor::cli {
namespace {

// Only the low 32 bits of the offset reach Hex8, and "0x" is put before Hex8's text.
std::string OffsetHex(std::int64_t offset) { return "0x" + Hex8(static_cast<std::uint32_t>(offset)); }

std::string CountText(const FontLibrary& library) {
    // A library that was not located shows as "none", so a font found only in B reads "font: none
    // -> 96 characters".
    return library.located() ? std::to_string(library.charCount) + " characters" : "none";
}

Json SummaryJson(const std::optional<PictureSummary>& s) {
    // A missing summary becomes JSON null, which is the "a"/"b" form the header documents.
    if (!s) return nullptr;
    return {{"width", s->width}, {"height", s->height}, {"bytes", s->bytes}};
}

std::string SummaryText(const std::optional<PictureSummary>& s) {
    if (!s) return "none";
    return std::to_string(s->width) + "x" + std::to_string(s->height) + " " + std::to_string(s->bytes) + " bytes";
}

}  // namespace

const char* ModuleDiffStatusName(ModuleDiffStatus status) {
    switch (status) {
        case ModuleDiffStatus::Same: return "same";
        case ModuleDiffStatus::Crc: return "crc";
        case ModuleDiffStatus::Changed: return "changed";
        case ModuleDiffStatus::Added: return "added";
        case ModuleDiffStatus::Removed: return "removed";
    }
    // Reached only for a value outside the listed enumerators; callers get an empty string, never
    // a null pointer.
    return "";
}

Json ModuleDiffJson(const ModuleDiff& d) {
    Json json{{"name", d.name},
              {"a", JsonOrNull(d.a)},
              {"b", JsonOrNull(d.b)},
              {"status", ModuleDiffStatusName(d.status)},
              {"fields", d.fields},
              {"dataBytesChanged", d.dataBytesChanged},
              {"firstChange", JsonOrNull(d.firstChange)}};
    // The key appears only when the data did not unpack, so modules that unpacked carry no
    // "unpacked" key.
    if (!d.unpacked) json["unpacked"] = false;
    return json;
}

std::string ModuleDiffLine(const ModuleDiff& d) {
    // An unchanged module gives an empty line, which ComparisonText then leaves out.
    if (d.status == ModuleDiffStatus::Same) return {};
    std::ostringstream out;
    // The module name comes from the image, so TerminalText escapes it before it reaches the
    // terminal.
    out << TerminalText(d.name) << ": " << ModuleDiffStatusName(d.status) << " (";
    if (d.a) out << "A " << *d.a;
    // The comma appears only when both sides exist, so a module present on one side reads "(A
    // ...)" or "(B ...)".
    if (d.a && d.b) out << ", ";
    if (d.b) out << "B " << *d.b;
    out << ")";
    // The byte count and first offset are printed only when a first change is recorded. The
    // stored-bytes note marks counts taken from bytes that did not unpack.
    if (d.firstChange)
        out << ", " << d.dataBytesChanged << " data bytes differ from " << OffsetHex(*d.firstChange)
            << (d.unpacked ? "" : " (stored bytes: does not unpack)");
    if (!d.fields.empty()) {
        out << ", fields";
        // The first field follows a space and later ones follow ", ", so fields {x, y} print as ",
        // fields x, y".
        for (std::size_t i = 0; i < d.fields.size(); ++i) out << (i ? ", " : " ") << d.fields[i];
    }
    return out.str();
}

Json SettingsDiffJson(const std::optional<SettingsDiff>& d) {
    if (!d) return nullptr;
    // Each setting is a two-element array [A, B].
    return {{"mode", {d->modeA, d->modeB}}, {"dwell", {d->dwellA, d->dwellB}}};
}

std::string SettingsDiffLine(const std::optional<SettingsDiff>& d) {
    // Absent settings and unchanged settings both give no line.
    if (!d || d->Same()) return {};
    return "settings: mode " + std::to_string(d->modeA) + " -> " + std::to_string(d->modeB) + ", dwell " +
           std::to_string(d->dwellA) + " -> " + std::to_string(d->dwellB);
}

Json OutsideDiffJson(const OutsideDiff& d) { return {{"bytesChanged", d.bytesChanged}, {"firstChange", JsonOrNull(d.firstChange)}}; }

std::string OutsideDiffLine(const OutsideDiff& d) {
    if (d.bytesChanged == 0) return {};
    // Dereferences firstChange, so it relies on firstChange holding a value whenever bytesChanged
    // is nonzero.
    return "outside the modules: " + std::to_string(d.bytesChanged) + " bytes differ from " + OffsetHex(*d.firstChange);
}

Json FontDiffJson(const FontDiff& diff) {
    return {{"a", FontLibraryJson(diff.a)}, {"b", FontLibraryJson(diff.b)}, {"charactersChanged", diff.charactersChanged}};
}

std::string FontDiffLine(const FontDiff& diff) {
    if (diff.Same()) return {};
    std::string line = "font: " + CountText(diff.a) + " -> " + CountText(diff.b) + ", " +
                       std::to_string(diff.charactersChanged) + " characters changed";
    // "layout differs" is added only when both sides were located and their records compare
    // unequal, even if the counts match.
    if (diff.a.located() && diff.b.located() && diff.a != diff.b) line += ", layout differs";
    return line;
}

Json PictureDiffJson(const PictureDiff& diff) {
    return {{"a", SummaryJson(diff.a)}, {"b", SummaryJson(diff.b)}, {"same", diff.same}};
}

std::string PictureDiffLine(const PictureDiff& diff) {
    if (diff.same) return {};
    // Each side reads like "640x480 1200 bytes", or "none" when it is absent.
    return "picture: " + SummaryText(diff.a) + " -> " + SummaryText(diff.b) + ", streams differ";
}

Json ComparisonJson(const ImageComparison& c) {
    Json modules = Json::array();
    for (const ModuleDiff& m : c.modules.modules) modules.push_back(ModuleDiffJson(m));
    return {{"same", c.Same()},
            {"modules", std::move(modules)},
            {"settings", SettingsDiffJson(c.modules.settings)},
            {"font", FontDiffJson(c.font)},
            {"picture", PictureDiffJson(c.picture)},
            {"outside", OutsideDiffJson(c.modules.outside)}};
}

// Lines keep this order: modules in table order, then settings, font, picture and outside bytes,
// each ending in a newline.
std::string ComparisonText(const ImageComparison& c) {
    std::vector<std::string> lines;
    for (const ModuleDiff& m : c.modules.modules) lines.push_back(ModuleDiffLine(m));
    lines.push_back(SettingsDiffLine(c.modules.settings));
    lines.push_back(FontDiffLine(c.font));
    lines.push_back(PictureDiffLine(c.picture));
    lines.push_back(OutsideDiffLine(c.modules.outside));
    std::string text;
    for (const std::string& line : lines)
        if (!line.empty()) text += line + '\n';
    return text;
}

}  // namespace zelmor::cli
