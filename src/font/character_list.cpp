/*
 * Builds character list files, which are FF FE followed by 16-bit little-endian code units, from
 * two sources. One is the located font library's code table, copied as stored
 * (ExportCharacterListBytes, ExportCharacterList). The other is a UTF-16 text reduced to its
 * distinct GB2312 hanzi, ascending by code point (DeduplicateText, then WriteCharacterList).
 * DeduplicateCharacterList chains reading, de-duplication and writing, and names the output file
 * after the count. Every file is written through WriteFileAtomic, and a write failure is reported
 * with the path.
 */
#include "font/character_list.h"

#include <bitset>
#include <memory>

#include "common/cp936.h"
#include "common/file_io.h"

namespace zelmor {
namespace {

// Lead and trail bounds a two-byte character must meet to count as a hanzi in DeduplicateText.
// Bytes outside them, such as symbols, are skipped.
constexpr std::uint8_t kHanziLeadFirst = 0xB0;
constexpr std::uint8_t kHanziLeadLast = 0xF7;
constexpr std::uint8_t kHanziTrailFirst = 0xA0;
constexpr std::uint8_t kHanziTrailLast = 0xFE;

[[nodiscard]] Status WriteFailure(const std::filesystem::path& path, const Error& error) {
    // A refused target keeps its own code (the command line tells a usage error by it).
    return Fail(error.code, "无法写入文件 " + path.string() + ": " + error.message);
}

}  // namespace

// For example, a count of 3500 gives "汉字去重复3500字.txt".
std::string DeduplicatedListFileName(std::size_t count) { return "汉字去重复" + std::to_string(count) + "字.txt"; }

Result<std::vector<std::uint16_t>> SortUniqueCodes(std::span<const std::uint16_t> values) {
    // The bit set holds indices 0 to 0xFFFE only. It is allocated on the heap rather than kept as
    // a local.
    auto seen = std::make_unique<std::bitset<0xFFFF>>();
    for (const std::uint16_t v : values) {
        // This check must come before set(), because bitset::set throws std::out_of_range for the
        // index 0xFFFF.
        if (v == 0xFFFF) return Fail(ErrorCode::OutOfRange, "字符编码 0xFFFF 超出范围");
        seen->set(v);
    }
    std::vector<std::uint16_t> out;
    out.reserve(std::min<std::size_t>(values.size(), 0xFFFF));
    // Walking the indices upward yields both de-duplication and ascending order: {0x4E2D, 0x4E00,
    // 0x4E2D} gives {0x4E00, 0x4E2D}.
    for (std::uint32_t v = 0; v < 0xFFFF; ++v)
        if (seen->test(v)) out.push_back(static_cast<std::uint16_t>(v));
    return out;
}

std::vector<std::uint8_t> CharacterListBytes(std::span<const std::uint16_t> codes) {
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    bytes.reserve(2 + codes.size() * 2);
    for (const std::uint16_t c : codes) {
        // Low byte first, so 0x4E2D is written as 2D 4E.
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

Result<std::vector<std::uint8_t>> ExportCharacterListBytes(const FontLibrary& library, ByteView mainCode) {
    if (!library.located()) return Fail(ErrorCode::NotFound, "没有找到字库");
    // charCount * 2 is formed in 64 bits, and SubRange refuses a table that starts or ends outside
    // mainCode.
    const auto table = SubRange(mainCode, library.codeTableStart, static_cast<std::int64_t>(library.charCount) * 2);
    if (!table) return Fail(ErrorCode::OutOfRange, "文字表超出主程序范围");
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    bytes.insert(bytes.end(), table->begin(), table->end());
    return bytes;
}

Result<std::filesystem::path> ExportCharacterList(const FontLibrary& library, ByteView mainCode,
                                                 const std::filesystem::path& output, const WriteOptions& options) {
    auto bytes = ExportCharacterListBytes(library, mainCode);
    if (!bytes) return unexpected(bytes.error());
    if (auto written = WriteFileAtomic(output, *bytes, options); !written)
        return unexpected(WriteFailure(output, written.error()).error());
    return output;
}

Result<std::vector<std::uint16_t>> DeduplicateText(ByteView fileBytes) {
    // The FF FE check comes before the size check, so a file without FF FE is refused as not
    // Unicode whatever its size.
    if (fileBytes.size() < 2 || fileBytes[0] != 0xFF || fileBytes[1] != 0xFE)
        return Fail(ErrorCode::InvalidArgument, kNotUnicodeTextMessage);
    if (fileBytes.size() > kMaxCharacterTextBytes)
        return Fail(ErrorCode::TooLarge, "文本文件太大 (最多 " + std::to_string(kMaxCharacterTextBytes >> 20) + " MB)");
    std::u16string text;
    // An odd final byte is dropped, because only whole 16-bit units are read.
    for (std::size_t i = 2; i + 1 < fileBytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(fileBytes[i] | (fileBytes[i + 1] << 8));
        if (unit == 0) break;
        text += unit;
    }
    const std::vector<std::uint8_t> gb = Utf16ToCp936(text);

    // Whole characters only: a symbol's trail byte never pairs with the next lead byte.
    std::vector<std::uint16_t> pairs;
    for (std::size_t i = 0; i < gb.size();) {
        const std::uint8_t lead = gb[i];
        // A lead byte at the very end, with no trail after it, falls to the else branch and is
        // skipped.
        if (Cp936CharLength(lead) == 2 && i + 1 < gb.size()) {
            const std::uint8_t trail = gb[i + 1];
            if (lead >= kHanziLeadFirst && lead <= kHanziLeadLast && trail >= kHanziTrailFirst && trail <= kHanziTrailLast)
                pairs.push_back(static_cast<std::uint16_t>(lead | (trail << 8)));
            // Both bytes are consumed even when the pair is not a hanzi, so a trail byte is never
            // taken as the next lead.
            i += 2;
        } else {
            ++i;
        }
    }
    // This first pass removes repeated GB pairs before conversion back to UTF-16, so each hanzi is
    // decoded only once.
    auto distinctPairs = SortUniqueCodes(pairs);
    if (!distinctPairs) return unexpected(distinctPairs.error());
    std::vector<std::uint8_t> distinctText;
    distinctText.reserve(distinctPairs->size() * 2);
    for (const std::uint16_t pair : *distinctPairs) {
        // Each pair is laid out again as lead then trail, forming a contiguous code page 936
        // string.
        distinctText.push_back(static_cast<std::uint8_t>(pair));
        distinctText.push_back(static_cast<std::uint8_t>(pair >> 8));
    }
    const std::u16string decoded = Cp936ToUtf16(distinctText);
    const std::vector<std::uint16_t> codes(decoded.begin(), decoded.end());
    // This second pass orders the result by Unicode code point rather than by GB bytes.
    return SortUniqueCodes(codes);
}

Result<CharacterListFile> WriteCharacterList(std::span<const std::uint16_t> codes, const std::filesystem::path& output,
                                             const WriteOptions& options) {
    if (auto written = WriteFileAtomic(output, CharacterListBytes(codes), options); !written)
        return unexpected(WriteFailure(output, written.error()).error());
    return CharacterListFile{output, codes.size()};
}

Result<CharacterListFile> WriteDeduplicatedList(ByteView fileBytes, const std::filesystem::path& output,
                                                const WriteOptions& options) {
    auto codes = DeduplicateText(fileBytes);
    if (!codes) return unexpected(codes.error());
    return WriteCharacterList(*codes, output, options);
}

Result<std::vector<std::uint16_t>> DeduplicateTextFile(const std::filesystem::path& input) {
    auto bytes = ReadInputFile(input, kMaxCharacterTextBytes, kTextLimitName);
    if (!bytes) return unexpected(bytes.error());
    return DeduplicateText(*bytes);
}

Result<CharacterListFile> DeduplicateCharacterList(const std::filesystem::path& input,
                                                   const std::filesystem::path& folder, WriteOptions options) {
    auto codes = DeduplicateTextFile(input);
    if (!codes) return unexpected(codes.error());
    // options is taken by value, so adding input to options.inputs protects the input file from
    // being overwritten without changing the caller's options.
    options.inputs.push_back(input);
    // u8path is used because the generated name is UTF-8 text.
    return WriteCharacterList(*codes, folder / std::filesystem::u8path(DeduplicatedListFileName(codes->size())), options);
}

}  // namespace zelmor
