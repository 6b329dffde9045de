#include "common/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace zelmor {
namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
    const std::uint8_t lead = byte(0);
    std::size_t n = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) n = 2, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) n = 4, min = 0x10000;
    else return 0;
    if (at + n > text.size()) return 0;
    std::uint32_t cp = lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::string Escaped(const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Escape(std::string_view text, bool keepLineBreaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[at]);
        const std::size_t n = Utf8Length(text, at);
        if (n == 0) {
            out += Escaped("\\x%02x", c);
            ++at;
        } else if (n == 2 && c == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) <= 0x9F) {
            out += Escaped("\\u%04x", static_cast<std::uint8_t>(text[at + 1]));
            at += 2;
        } else if (c == '\n' && keepLineBreaks) {
            out += '\n';
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : Escaped("\\x%02x", c);
            ++at;
        } else {
            out.append(text.substr(at, n));
            at += n;
        }
    }
    return out;
}

}  // namespace

std::string TerminalText(std::string_view text) { return Escape(text, false); }

std::string TerminalLines(std::string_view text) { return Escape(text, true); }

std::string TerminalJson(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t at = 0; at < json.size(); ++at) {
        const auto c = static_cast<std::uint8_t>(json[at]);
        if (c == 0x7F) {
            out += "\\u007f";
        } else if (c == 0xC2 && at + 1 < json.size() && static_cast<std::uint8_t>(json[at + 1]) >= 0x80 &&
                   static_cast<std::uint8_t>(json[at + 1]) <= 0x9F) {
            out += Escaped("\\u%04x", static_cast<std::uint8_t>(json[at + 1]));
            ++at;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace zelmor
