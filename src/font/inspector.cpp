/*
 * Converts between a character's code page 936 bytes and the hex code, zone and position strings
 * of the inspector, and maps scroll bar positions and font dialog results onto RasterSettings. A
 * typed code goes through CharacterBytesOfCode. HoldsCharacters then checks that its bytes
 * round-trip, before CharacterOfCode turns them into UTF-8.
 */
#include "font/inspector.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/cp936.h"
#include "font/font_display.h"

namespace zelmor {
namespace {

// Only the low byte is printed, so differences below zero wrap: 0x41 - 0xA0 prints A1, while BA
// gives 1A.
std::string Hex2(unsigned value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

// Counts code points by skipping UTF-8 continuation bytes, so the length check counts characters,
// not bytes.
std::size_t Utf8Length(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(),
                                                  [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::optional<CharacterCode> CodeOfCharacter(ByteView cp936) {
    if (cp936.size() < 2) return std::nullopt;
    const unsigned b0 = cp936[0];
    const unsigned b1 = cp936[1];
    return CharacterCode{Hex2(b0) + Hex2(b1), Hex2(b0 - 0xA0), Hex2(b1 - 0xA0)};
}

std::optional<CharacterCode> CodeOfCharacterText(std::string_view utf8) {
    const std::vector<std::uint8_t> cp936 = Utf8ToCp936(utf8);
    return CodeOfCharacter(cp936);
}

Result<std::optional<std::vector<std::uint8_t>>> CharacterBytesOfCode(std::string_view typed) {
    // Any other length gives an empty optional, meaning leave the box alone, not an error.
    if (Utf8Length(typed) != kCodeBoxLength) return std::optional<std::vector<std::uint8_t>>();
    const auto value = ParseIntegerText("0x" + std::string(typed));
    if (!value) return unexpected(value.error());
    const auto v = static_cast<std::uint32_t>(*value);
    std::vector<std::uint8_t> bytes;
    // High byte first; a zero high byte stops the loop before the low byte is looked at.
    for (const std::uint8_t b : {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}) {
        if (b == 0) break;
        bytes.push_back(b);
    }
    return std::optional(std::move(bytes));
}

Result<std::optional<std::string>> CharacterOfCode(std::string_view typed) {
    auto bytes = CharacterBytesOfCode(typed);
    if (!bytes) return unexpected(bytes.error());
    if (!*bytes) return std::optional<std::string>();
    if (!HoldsCharacters(**bytes)) return Fail(ErrorCode::NotFound, CodeHoldsNoCharacterMessage(typed));
    return std::optional(Cp936ToUtf8(**bytes));
}

bool HoldsCharacters(ByteView cp936) {
    const std::u16string text = Cp936ToUtf16(cp936);
    // An undecodable byte becomes U+FFFD; the re-encoding also has to reproduce the input exactly,
    // which rejects bytes that decode lossily.
    if (text.find(u'\uFFFD') != std::u16string::npos) return false;
    const std::vector<std::uint8_t> back = Utf16ToCp936(text);
    return std::equal(back.begin(), back.end(), cp936.begin(), cp936.end());
}

std::string CodeHoldsNoCharacterMessage(std::string_view code) {
    std::string upper(code);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "编码 " + upper + " 没有对应的字符";
}

ScrollBarRange ScrollBarRangeOf(InspectorScrollBar bar) {
    if (bar == InspectorScrollBar::ScrollBar3) return {kMinPointSize, kMaxPointSize, kDefaultPointSize};
    return {kMinOffset, kMaxOffset, kDefaultOffset};
}

void ApplyScrollBar(RasterSettings& settings, InspectorScrollBar bar, int position) {
    const ScrollBarRange range = ScrollBarRangeOf(bar);
    // Example: position 30 on ScrollBar3 becomes 24 points.
    position = std::clamp(position, range.minimum, range.maximum);
    switch (bar) {
        case InspectorScrollBar::ScrollBar1: settings.offsetY = position; break;
        case InspectorScrollBar::ScrollBar2: settings.offsetX = position; break;
        case InspectorScrollBar::ScrollBar3: settings.pointSize = position; break;
    }
}

void ApplyFontChoice(RasterSettings& settings, const std::optional<std::string>& family, int weight, bool italic) {
    if (family) {
        settings.fontFace = *family;
        settings.weight = weight;
        settings.italic = italic;
        // Clearing fontFile makes the next ResolveFont look up the chosen family instead of the
        // old file.
        settings.fontFile.clear();
    }
    // Runs when the dialog was cancelled too (no family).
    settings.pointSize = kDefaultPointSize;
}

bool DotCellIsInk(std::string_view cellText) { return !cellText.empty() && cellText.back() == ' '; }

}  // namespace zelmor
