#include "cli/diff_report.h"

#include <sstream>

#include "common/json.h"
#include "common/terminal_text.h"

namespace zelmor::cli {
namespace {

std::string OffsetHex(std::int64_t offset) { return "0x" + Hex8(static_cast<std::uint32_t>(offset)); }

std::string CountText(const FontLibrary& library) {
    return library.located() ? std::to_string(library.charCount) + " characters" : "none";
}

std::string SummaryJson(const std::optional<PictureSummary>& s) {
    if (!s) return "null";
    return "{\"width\": " + std::to_string(s->width) + ", \"height\": " + std::to_string(s->height) +
           ", \"bytes\": " + std::to_string(s->bytes) + "}";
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
    return "";
}

std::string ModuleDiffJson(const ModuleDiff& d) {
    std::ostringstream out;
    out << "{\"name\": " << JsonString(d.name) << ", \"a\": " << JsonNumberOrNull(d.a) << ", \"b\": " << JsonNumberOrNull(d.b)
        << ", \"status\": \"" << ModuleDiffStatusName(d.status) << "\", \"fields\": [";
    for (std::size_t i = 0; i < d.fields.size(); ++i) out << (i ? ", " : "") << JsonString(d.fields[i]);
    out << "], \"dataBytesChanged\": " << d.dataBytesChanged << ", \"firstChange\": " << JsonNumberOrNull(d.firstChange);
    if (!d.unpacked) out << ", \"unpacked\": false";
    out << "}";
    return out.str();
}

std::string ModuleDiffLine(const ModuleDiff& d) {
    if (d.status == ModuleDiffStatus::Same) return {};
    std::ostringstream out;
    out << TerminalText(d.name) << ": " << ModuleDiffStatusName(d.status) << " (";
    if (d.a) out << "A " << *d.a;
    if (d.a && d.b) out << ", ";
    if (d.b) out << "B " << *d.b;
    out << ")";
    if (d.firstChange)
        out << ", " << d.dataBytesChanged << " data bytes differ from " << OffsetHex(*d.firstChange)
            << (d.unpacked ? "" : " (stored bytes: does not unpack)");
    if (!d.fields.empty()) {
        out << ", fields";
        for (std::size_t i = 0; i < d.fields.size(); ++i) out << (i ? ", " : " ") << d.fields[i];
    }
    return out.str();
}

std::string SettingsDiffJson(const std::optional<SettingsDiff>& d) {
    if (!d) return "null";
    return "{\"mode\": [" + std::to_string(d->modeA) + ", " + std::to_string(d->modeB) + "], \"dwell\": [" +
           std::to_string(d->dwellA) + ", " + std::to_string(d->dwellB) + "]}";
}

std::string SettingsDiffLine(const std::optional<SettingsDiff>& d) {
    if (!d || d->Same()) return {};
    return "settings: mode " + std::to_string(d->modeA) + " -> " + std::to_string(d->modeB) + ", dwell " +
           std::to_string(d->dwellA) + " -> " + std::to_string(d->dwellB);
}

std::string OutsideDiffJson(const OutsideDiff& d) {
    return "{\"bytesChanged\": " + std::to_string(d.bytesChanged) + ", \"firstChange\": " + JsonNumberOrNull(d.firstChange) + "}";
}

std::string OutsideDiffLine(const OutsideDiff& d) {
    if (d.bytesChanged == 0) return {};
    return "outside the modules: " + std::to_string(d.bytesChanged) + " bytes differ from " + OffsetHex(*d.firstChange);
}

std::string FontDiffJson(const FontDiff& diff) {
    return "{\"a\": " + FontLibraryJson(diff.a) + ", \"b\": " + FontLibraryJson(diff.b) +
           ", \"charactersChanged\": " + std::to_string(diff.charactersChanged) + "}";
}

std::string FontDiffLine(const FontDiff& diff) {
    if (diff.Same()) return {};
    std::string line = "font: " + CountText(diff.a) + " -> " + CountText(diff.b) + ", " +
                       std::to_string(diff.charactersChanged) + " characters changed";
    if (diff.a.located() && diff.b.located() && diff.a != diff.b) line += ", layout differs";
    return line;
}

std::string PictureDiffJson(const PictureDiff& diff) {
    return "{\"a\": " + SummaryJson(diff.a) + ", \"b\": " + SummaryJson(diff.b) +
           ", \"same\": " + (diff.same ? "true" : "false") + "}";
}

std::string PictureDiffLine(const PictureDiff& diff) {
    if (diff.same) return {};
    return "picture: " + SummaryText(diff.a) + " -> " + SummaryText(diff.b) + ", streams differ";
}

std::string ComparisonJson(const ImageComparison& c) {
    std::ostringstream out;
    out << "{\"same\": " << (c.Same() ? "true" : "false") << ", \"modules\": [";
    for (std::size_t i = 0; i < c.modules.modules.size(); ++i) out << (i ? ", " : "") << ModuleDiffJson(c.modules.modules[i]);
    out << "], \"settings\": " << SettingsDiffJson(c.modules.settings) << ", \"font\": " << FontDiffJson(c.font)
        << ", \"picture\": " << PictureDiffJson(c.picture) << ", \"outside\": " << OutsideDiffJson(c.modules.outside)
        << "}\n";
    return out.str();
}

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
