/*
 * Scans the main code data for zero-terminated strings that qualify as menu texts, converts each
 * to UTF-8, and serves the list by module offset, image address or JSON. ReadMenuTexts finds the
 * main code module in the image, refuses a missing or packed one, and hands its data to
 * FindMenuTexts. The scan only moves forward, so the list comes out ascending by module offset,
 * which is what At's binary search relies on.
 */
#include "text/menu_texts.h"

#include "image/module_table.h"

#include <algorithm>
#include <cstring>

#include "common/cp936.h"

namespace zelmor {
namespace {

[[nodiscard]] constexpr bool IsPrintableAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// The double-byte characters of [first, last) when every byte of it belongs to a text, else -1.
[[nodiscard]] std::int64_t DoubleByteCharacters(ByteView data, std::size_t first, std::size_t last) {
    std::int64_t pairs = 0;
    for (std::size_t i = first; i < last;) {
        if (IsPrintableAscii(data[i])) {
            ++i;
        } else if (i + 1 < last && IsGb2312Pair(data[i], data[i + 1])) {
            ++pairs;
            i += 2;
        } else {
            return -1;
        }
    }
    return pairs;
}

}  // namespace

std::vector<MenuText> FindMenuTexts(ByteView mainCode, const FontLibrary& font, int minDoubleByte) {
    auto ranges = FontLibraryRanges(font);
    std::sort(ranges.begin(), ranges.end());
    // Whether [first, last) (the terminating zero included) meets no byte of the library.
    const auto outsideLibrary = [&](std::int64_t first, std::int64_t last) {
        return std::none_of(ranges.begin(), ranges.end(), [&](const auto& range) {
            // Each range is a start and a byte count, a negative count taken as empty; two
            // half-open intervals overlap when each starts before the other ends. The text's
            // interval includes its zero, so a string whose terminator is a library byte is left
            // out too.
            return first < range.first + std::max<std::int64_t>(range.second, 0) && range.first < last;
        });
    };
    std::vector<MenuText> texts;
    const std::size_t size = mainCode.size();
    std::size_t start = 0;
    while (start < size) {
        const auto* zero = static_cast<const std::uint8_t*>(std::memchr(mainCode.data() + start, 0, size - start));
        if (!zero) break;  // a string that runs to the data's end has no terminating zero
        const std::size_t end = static_cast<std::size_t>(zero - mainCode.data());
        // Example: two printable ASCII bytes and two accepted pairs followed by a zero at offset
        // 6, scanned from 0, give end 6 and two double-byte characters, which meets the default
        // minimum, so the text has room 6. Two zeros in a row make an empty string, which is never
        // a text.
        if (end > start && DoubleByteCharacters(mainCode, start, end) >= minDoubleByte &&
            outsideLibrary(static_cast<std::int64_t>(start), static_cast<std::int64_t>(end) + 1)) {
            texts.push_back({static_cast<std::int64_t>(start), static_cast<std::int32_t>(end - start),
                             Cp936ToUtf8(mainCode.subspan(start, end - start))});
        }
        start = end + 1;
    }
    return texts;
}

const MenuText* MainCodeTexts::At(std::int64_t moduleOffset) const {
    const auto found = std::lower_bound(texts.begin(), texts.end(), moduleOffset,
                                        [](const MenuText& t, std::int64_t offset) { return t.moduleOffset < offset; });
    return found != texts.end() && found->moduleOffset == moduleOffset ? &*found : nullptr;
}

Result<MainCodeTexts> ReadMenuTexts(ByteView image, const ModuleTable& table, const FontLibrary& font) {
    const int main = table.Holder(TablePosition::MainCode);
    const auto start = table.MainCode();
    if (main < 0 || !start) return Fail(ErrorCode::NotFound, "映像中没有主程序模块");
    if (table.Module(main).packed)
        return Fail(ErrorCode::Unsupported, "主程序模块是压缩的,其中的文字无法直接修改 (主程序压缩时没有可列出的文字)");
    MainCodeTexts result;
    result.dataStart = *start;
    result.texts = FindMenuTexts(MainCodeData(image, table), font);
    return result;
}

Json MenuTextsJson(const MainCodeTexts& texts) {
    Json list = Json::array();
    for (const MenuText& t : texts.texts)
        list.push_back({{"offset", texts.ImageOffset(t)}, {"moduleOffset", t.moduleOffset}, {"room", t.room}, {"text", t.text}});
    return Json{{"module", "maincode"}, {"texts", std::move(list)}};
}

std::string MainCodeTexts::Address(std::int64_t moduleOffset) const {
    // The sum is cut to 32 bits before it is formatted.
    return "0x" + Hex8(static_cast<std::uint32_t>(dataStart + moduleOffset));
}

}  // namespace zelmor
