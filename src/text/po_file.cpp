/*
 * Writes the main code's texts as PO text and turns entries read back from a PO file into text
 * changes. Each text's msgctxt carries its module offset in the form ParseContext accepts, so an
 * imported entry is matched to its text by that offset, and its msgid is kept as the text it must
 * still find there.
 */
#include "text/po_file.h"

#include <charconv>
#include <set>

#include "common/file_io.h"
#include "common/limits.h"

namespace zelmor {
namespace {

// A PO string's body: quotes and backslashes escaped; a text holds no control characters,
// and a file name's are replaced.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // Escaping comes first, so a quote becomes backslash and quote, while a control byte or
        // DEL is replaced by '?' and is not escaped.
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    }
    return out;
}

// "0x" and 8 hex digits, either case, as ExportPoFile writes msgctxt.
[[nodiscard]] bool ParseContext(std::string_view context, std::int64_t& offset) {
    if (context.size() != 10 || !(context.starts_with("0x") || context.starts_with("0X"))) return false;
    std::uint32_t value = 0;
    // Example: "0x00030180" passes the length and prefix checks and yields 0x30180; eight hex
    // digits always fit in 32 bits, and a sign or any other non-hex character fails the parse or
    // the end check.
    const auto [end, ec] = std::from_chars(context.data() + 2, context.data() + context.size(), value, 16);
    if (ec != std::errc() || end != context.data() + context.size()) return false;
    offset = value;
    return true;
}

}  // namespace

std::string ExportPoFile(const MainCodeTexts& texts, std::string_view projectName) {
    std::string po = "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: " + Escaped(projectName) + "\\n\"\n";
    po += "\"MIME-Version: 1.0\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
          "\"Content-Transfer-Encoding: 8bit\\n\"\n";
    for (const MenuText& t : texts.texts) {
        const std::string offset = OffsetText(t.moduleOffset);
        po += "\n#. room " + std::to_string(t.room) + " bytes\n#: maincode:" + offset + "\n";
        const auto conversions = PrintfConversions(t.text);
        // The flag is written only when there is at least one conversion and none is of an unknown
        // kind, so a text with no percent sign, or one holding "%y", gets none.
        bool known = !conversions.empty();
        for (const std::string& kind : conversions) known = known && !kind.starts_with("unknown");
        if (known) po += "#, c-format\n";
        po += "msgctxt \"" + offset + "\"\nmsgid \"" + Escaped(t.text) + "\"\nmsgstr \"\"\n";
    }
    return po;
}

Result<std::vector<PoEntry>> ReadPoFile(const std::filesystem::path& path) {
    auto bytes = ReadInputFile(path, kMaxPoFileBytes, kPoLimitName);
    if (!bytes) return unexpected(bytes.error());
    return ReadPoBytes(*bytes);
}

PoChanges PoEntriesToChanges(const std::vector<PoEntry>& entries) {
    PoChanges result;
    std::set<std::int64_t> contexts;
    for (const PoEntry& e : entries) {
        if (e.obsolete) continue;
        const std::string name = e.hasContext ? "msgctxt \"" + e.context + "\"" : "msgid \"" + e.msgid + "\"";
        std::int64_t offset = 0;
        if (e.plural) {
            result.refusals.push_back({name, "复数形式的条目不能写入文字"});
            continue;
        }
        if (!e.hasContext || !ParseContext(e.context, offset)) {
            result.refusals.push_back({name, "条目的 msgctxt 不是文字的主程序偏移 (0x 加 8 位十六进制数)"});
            continue;
        }
        // The offset is claimed before the empty and fuzzy checks, so an untranslated entry still
        // makes a later entry with the same msgctxt a duplicate.
        if (!contexts.insert(offset).second) {
            result.refusals.push_back({name, "msgctxt 重复出现"});
            continue;
        }
        if (e.msgstr.empty() || e.fuzzy) continue;
        result.changes.push_back({name, offset, e.msgid, e.msgstr});
    }
    return result;
}

}  // namespace zelmor
