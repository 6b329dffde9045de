// Fuzz target for character lists: the de-duplication of any text file, the list file
// writer, and the text import's reading of a list (the FF FE mark, UTF-16 to code page
// 936, the two-byte GB2312 rule, repeats, the map records). The import is given library
// records whose code table cannot fit in the empty main code data, so it reads and checks
// the whole list and then refuses before it would draw a glyph: one holding more
// characters than a list may have (so lists past 5000 characters meet that limit, which
// needs inputs of 10 KiB; the target runs with 12 KiB), and one of the smallest library
// the import takes (so lists past its 40 characters are refused as too many). Also the
// generator's reading of a memo text file (UTF-16 or 8-bit text, line breaks made CR LF).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/cp936.h"
#include "font/character_list.h"
#include "font/font_generator.h"
#include "font/text_import.h"
#include "fuzz_checks.h"

namespace {

using namespace zelmor;
using fuzz::Expect;

void CheckDeduplicated(ByteView text) {
    auto codes = DeduplicateText(text);
    const bool marked = text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE;
    Expect(codes.has_value() == marked, "de-duplication takes exactly the marked texts");
    if (!codes) return;
    for (std::size_t k = 0; k < codes->size(); ++k) {
        if (k > 0) Expect((*codes)[k - 1] < (*codes)[k], "list ascending and distinct");
        const auto gb = Utf16ToCp936(std::u16string(1, static_cast<char16_t>((*codes)[k])));
        Expect(gb.size() == 2 && gb[0] >= 0xB0 && gb[0] <= 0xF7 && gb[1] >= 0xA0 && gb[1] <= 0xFE,
               "only GB2312 hanzi are listed");
    }
    const auto bytes = CharacterListBytes(*codes);
    Expect(bytes.size() == 2 + 2 * codes->size(), "list file length");
    auto again = DeduplicateText(bytes);
    Expect(again && *again == *codes, "a list de-duplicates to itself");
}

void CheckImportReading(ByteView list, std::int32_t charCount) {
    FontLibrary library;
    library.charCount = charCount;
    library.codeTableStart = 0;
    library.mapTable = 0;
    std::vector<std::uint8_t> mainCode;
    auto imported = ImportTextToFontLibrary(mainCode, library, list, RasterSettings{});
    Expect(!imported, "nothing fits in empty main code data");
    const bool marked = list.size() >= 2 && list[0] == 0xFF && list[1] == 0xFE;
    if (marked && list.size() / 2 - 1 > static_cast<std::size_t>(charCount))
        Expect(imported.error().code == ErrorCode::TooLarge, "a list longer than the library is refused as too long");
    fuzz::Consume(imported.error().message);
}

void CheckMemoText(ByteView file) {
    const MemoText memo = MemoTextFromFile(file);
    const bool utf16 = file.size() >= 2 && file[0] == 0xFF && file[1] == 0xFE;
    if (!utf16) {
        const auto& t = memo.cp936;
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (t[k] == '\r') Expect(k + 1 < t.size() && t[k + 1] == '\n', "every CR followed by LF");
            if (t[k] == '\n') Expect(k > 0 && t[k - 1] == '\r', "every LF behind a CR");
        }
    }
    fuzz::Consume(MemoTextToCp936(memo.utf8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView text(data, size);
    CheckDeduplicated(text);
    CheckImportReading(text, static_cast<std::int32_t>(kMaxImportCharacters) + 1);
    CheckImportReading(text, kMinImportCharCount);
    CheckMemoText(text);

    std::vector<std::uint16_t> values(size / 2);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = static_cast<std::uint16_t>(data[2 * k] | data[2 * k + 1] << 8);
    auto sorted = SortUniqueCodes(values);
    if (sorted) Expect(sorted->size() <= values.size(), "no more codes than values");
    fuzz::Consume(Cp936ToUtf8(text));
    return 0;
}
