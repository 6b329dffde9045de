/*
 * Checks the font generator end to end on disk. Each test renders glyphs with default
 * RasterSettings into a fresh TempDir and writes a library file through GenerateStandardLibrary or
 * GenerateSmallLibrary, at a path from LibraryFilePath. It then reads the file back and compares
 * its size and 72-byte records with the glyphs RenderGlyphs gives for the same codes. The last
 * test covers how memo text loaded from a file becomes the code page 936 bytes that the small
 * library is drawn from.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/cp936.h"
#include "fixtures/temp_dir.h"
#include "font/font_generator.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Record n is the n-th 72-byte glyph of a library file; the caller must keep n below file.size() /
// 72, as nothing here checks it.
std::vector<std::uint8_t> Record(const std::vector<std::uint8_t>& file, std::size_t n) {
    return {file.begin() + static_cast<std::ptrdiff_t>(n * 72), file.begin() + static_cast<std::ptrdiff_t>(n * 72 + 72)};
}

// The one full-grid run of the suite: file size, record order, count and progress.
TEST(FontGenerator, StandardLibraryHoldsTheGridInOrder) {
    TempDir dir;
    RasterSettings s;
    std::vector<int> progress;
    RenderCallbacks cb;
    cb.progress = [&](int v) { progress.push_back(v); };
    const auto lib = GenerateStandardLibrary(s, LibraryFilePath(dir.path(), s.fontFace, kStandardLibrarySuffix), cb);
    ASSERT_TRUE(lib) << lib.error().message;
    EXPECT_TRUE(lib->written);
    EXPECT_EQ(lib->path, dir.path() / "黑体标准字库");
    // 8178 glyphs of 72 bytes each give the 588816-byte file checked below; records run row by
    // row, 94 to each lead byte.
    EXPECT_EQ(lib->render.glyphCount, 8178);
    ASSERT_FALSE(progress.empty());
    // Progress reports arrive in non-decreasing order, and the last one is 80.
    EXPECT_EQ(progress.back(), 80);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const auto file = ReadFileBytes(lib->path);
    ASSERT_EQ(file.size(), 588816u);
    ASSERT_EQ(kStandardLibraryBytes, 588816u);
    // Records match the same codes drawn one by one.
    for (const auto& [record, lead, trail] : {std::tuple{0, 0xA1, 0xA1}, {94, 0xA2, 0xA1}, {1410, 0xB0, 0xA1},
                                             {3058, 0xC1, 0xD3}, {8177, 0xF7, 0xFE}}) {
        // Record numbers follow (lead - 0xA1) * 94 + (trail - 0xA1): C1 D3 gives 32 * 94 + 50 =
        // 3058, and F7 FE gives 86 * 94 + 93 = 8177, the last record.
        const std::vector<std::uint8_t> code = {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
        const auto one = RenderGlyphs(s, code);
        ASSERT_TRUE(one);
        EXPECT_EQ(Record(file, static_cast<std::size_t>(record)), one->glyphs) << record;
    }
    const auto hanzi = Record(file, 1410);  // 啊
    // More than 20 non-zero bytes show that the hanzi record holds real ink, not a blank glyph.
    EXPECT_GT(std::count_if(hanzi.begin(), hanzi.end(), [](std::uint8_t b) { return b != 0; }), 20);
}

TEST(FontGenerator, SmallLibraryRecordsAndCounts) {
    TempDir dir;
    RasterSettings s;
    struct Case {
        const char* text;
        std::size_t fileBytes;
        int count;
    };
    // Each two-byte code becomes one record, and CR LF counts as a code, giving three records and
    // 216 bytes. The lone trailing A is counted in glyphCount, but only the two full records, 144
    // bytes, reach the file.
    for (const Case c : {Case{"海洋", 144, 2}, Case{"海\r\n洋", 216, 3}, Case{"海洋A", 144, 3}}) {
        const auto gb = Utf8ToCp936(c.text);
        const auto lib = GenerateSmallLibrary(s, gb, LibraryFilePath(dir.path(), s.fontFace, kSmallLibrarySuffix));
        ASSERT_TRUE(lib) << c.text;
        EXPECT_TRUE(lib->written);
        EXPECT_EQ(lib->path, dir.path() / "黑体字体小字库");
        EXPECT_EQ(lib->render.glyphCount, c.count) << c.text;
        const auto file = ReadFileBytes(lib->path);
        EXPECT_EQ(file.size(), c.fileBytes) << c.text;
        // The file holds exactly the leading fileBytes of the rendered glyph buffer.
        EXPECT_EQ(file, std::vector<std::uint8_t>(lib->render.glyphs.begin(), lib->render.glyphs.begin() + c.fileBytes));
    }
    // Under two bytes: nothing drawn, nothing written.
    TempDir empty;
    // Text under two bytes holds no code, so the call succeeds with written false and the folder
    // stays empty.
    for (const char* text : {"", "A"}) {
        const auto lib = GenerateSmallLibrary(s, Bytes(text), empty.path() / "small");
        ASSERT_TRUE(lib);
        EXPECT_FALSE(lib->written);
    }
    EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
}

TEST(FontGenerator, RefusedTextWritesNothingAndKeepsTheOlderFile) {
    TempDir dir;
    RasterSettings s;
    const auto path = LibraryFilePath(dir.path(), s.fontFace, kSmallLibrarySuffix);
    WriteFileBytes(path, {1, 2, 3});
    // 10001 bytes exceed the limit, and the refusal comes before any write, so the older
    // three-byte file survives.
    const auto lib = GenerateSmallLibrary(s, std::vector<std::uint8_t>(10001, 'a'), path);
    ASSERT_FALSE(lib);
    EXPECT_EQ(lib.error().message, kTextTooLongMessage);
    EXPECT_EQ(ReadFileBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
    // 10000 bytes are accepted: 5000 two-byte codes make 5000 records of 72 bytes.
    const auto exact = GenerateSmallLibrary(s, std::vector<std::uint8_t>(10000, 'a'), path);
    ASSERT_TRUE(exact);
    EXPECT_EQ(ReadFileBytes(path).size(), 5000u * 72);
}

TEST(FontGenerator, FileNamesFollowTheFaceAndStayInTheFolder) {
    TempDir dir;
    EXPECT_EQ(LibraryFilePath(dir.path(), "楷体_GB2312", kStandardLibrarySuffix), dir.path() / "楷体_GB2312标准字库");
    // A face holding path separators still yields a file directly inside the folder.
    EXPECT_EQ(LibraryFilePath(dir.path(), "../x/y", kSmallLibrarySuffix).parent_path(), dir.path());
    RasterSettings s;
    s.fontFace = "WenQuanYi Zen Hei";
    const auto lib = GenerateSmallLibrary(s, Utf8ToCp936("海洋"), LibraryFilePath(dir.path(), s.fontFace, kSmallLibrarySuffix));
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->path.filename(), "WenQuanYi Zen Hei字体小字库");
}

TEST(FontGenerator, MemoTextFromUtf16AndEightBitFiles) {
    // UTF-16 with FF FE: up to the first 16-bit zero, "?" for a character without a code
    // page 936 form; the line break becomes CR LF as the memo would give it.
    std::vector<std::uint8_t> utf16 = {0xFF, 0xFE};
    // Each UTF-16 unit is pushed low byte first, matching the FF FE mark.
    for (const char16_t u : std::u16string(u"海\n洋\u0E01")) {
        utf16.push_back(static_cast<std::uint8_t>(u));
        utf16.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    // The zero unit ends the text, so the X after it never appears in either form.
    utf16.insert(utf16.end(), {0, 0, 'X', 0});
    const MemoText a = MemoTextFromFile(utf16);
    EXPECT_EQ(a.cp936, (std::vector<std::uint8_t>{0xBA, 0xA3, '\r', '\n', 0xD1, 0xF3, '?'}));
    EXPECT_EQ(a.utf8, "海\n洋?");

    // 8-bit text: every line break made CR LF.
    std::vector<std::uint8_t> eight = {0xBA, 0xA3, '\r', 'a', '\n', 'b', '\r', '\n', 'c', '\n', '\r', 'd', '\n', '\n'};
    // A CR alone, an LF alone, CR LF and LF CR each count as one break, while two LFs in a row
    // stay two breaks.
    const MemoText b = MemoTextFromFile(eight);
    EXPECT_EQ(std::string(b.cp936.begin(), b.cp936.end()), "\xBA\xA3\r\na\r\nb\r\nc\r\nd\r\n\r\n");
    EXPECT_EQ(b.utf8, "海\na\nb\nc\nd\n\n");

    // FE FF is not the mark: the bytes are taken as 8-bit text, in which FE FF holds no
    // character and reaches the generator as the memo shows it.
    const MemoText c = MemoTextFromFile(std::vector<std::uint8_t>{0xFE, 0xFF, 0x6D, 0x77});
    EXPECT_EQ(c.cp936, (std::vector<std::uint8_t>{'?', '?', 0x6D, 0x77}));
    // Converting the UTF-8 form back gives the same bytes, so the generator sees what the memo
    // shows.
    EXPECT_EQ(c.cp936, MemoTextToCp936(c.utf8));

    EXPECT_EQ(MemoTextToCp936("海\n洋"), (std::vector<std::uint8_t>{0xBA, 0xA3, '\r', '\n', 0xD1, 0xF3}));
    const std::string start = MemoStartText();
    EXPECT_EQ(std::count(start.begin(), start.end(), '\n'), 13);
    EXPECT_EQ(start.substr(0, start.find('\n')), "字体生成是一个独立的功能,");
}

}  // namespace
}  // namespace zelmor
