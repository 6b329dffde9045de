// The font library in the window: the summary and picture after opening, the dot-matrix
// viewer, the preview line, the two character list buttons and the text import that keeps
// the held glyphs, run on the offscreen platform with a temporary HOME whose Desktop
// folder receives the lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/sample_font_library.h"
#include "fixtures/temp_dir.h"
#include "font/character_list.h"
#include "font/font_display.h"
#include "font/glyph.h"
#include "font/library_text.h"
#include "font/text_import.h"
#include "font/text_picture.h"
#include "window/font_page.h"
#include "window/form2.h"
#include "window/test_application.h"
#include "window/window_fixture.h"

namespace zelmor {
namespace {

using fixtures::BuildFontLibrary;
using fixtures::BuiltFontLibrary;
using fixtures::FontLibrarySpec;
using fixtures::FontSymbols;
using fixtures::GlyphBytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// A boot loader whose room puts the main code at 0x30000, so the map records behind the
// library lie beyond 0x30000 of the image; `bootRoom` 0x10000 puts them below.
std::vector<std::uint8_t> ImageWithMainCode(const std::vector<std::uint8_t>& mainCode, std::int64_t bootRoom = 0x30000,
                                            const char* name = "maincode") {
    std::vector<ModuleSpec> m(3);
    m[0].name = "bootloader";
    m[0].data.assign(64, 1);
    m[0].room = bootRoom;
    m[1].id = {0x03, 0x01, 0, 0};
    m[1].name = name;
    m[1].data = mainCode;
    m[2].id = {0x0B, 0, 0, 0};
    m[2].name = "tail";
    m[2].data.assign(300, 0x5A);
    m[2].last = true;
    return BuildImage(m);
}

std::string Hex8(std::int64_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

QImage WhitePicture() {
    QImage picture(561, 233, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

void DrawGlyph(QImage& picture, const GlyphBytes& glyph, int x, int y, int width = 24, int height = 24) {
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if ((glyph[static_cast<std::size_t>(3 * r + c / 8)] >> (7 - c % 8)) & 1) {
                if (x + c < picture.width() && y + r < picture.height()) picture.setPixel(x + c, y + r, 0xFF000000u);
            }
}

// The library picture drawn from the fixture's own glyphs: 23 a line from (1, 1), lines
// 24 dots apart, the tenth line cut by the bottom edge.
QImage ExpectedLibraryPicture(const std::vector<GlyphBytes>& glyphs) {
    QImage picture = WhitePicture();
    for (std::size_t k = 0; k < glyphs.size(); ++k)
        DrawGlyph(picture, glyphs[k], 1 + 24 * static_cast<int>(k % 23), 1 + 24 * static_cast<int>(k / 23));
    return picture;
}

QImage FromBitmap(const Bitmap& bitmap) {
    QImage picture(bitmap.width, bitmap.height, QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) picture.setPixel(x, y, 0xFF000000u | bitmap.At(x, y));
    return picture;
}

// Pixels that differ, so a failure says how far off the picture is.
int Differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
    return n;
}

int BlackPixels(const QImage& picture) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) n += (picture.pixel(x, y) & 0xFFFFFF) == 0;
    return n;
}

std::vector<std::uint8_t> Utf16File(const QString& text, bool bigEndian = false) {
    std::vector<std::uint8_t> out = bigEndian ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
    for (const QChar ch : text) {
        const auto unit = ch.unicode();
        const std::uint8_t lo = static_cast<std::uint8_t>(unit), hi = static_cast<std::uint8_t>(unit >> 8);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

std::vector<std::uint8_t> ListBytes(const std::vector<std::uint16_t>& codes) {
    std::vector<std::uint8_t> out{0xFF, 0xFE};
    for (const auto code : codes) {
        out.push_back(static_cast<std::uint8_t>(code));
        out.push_back(static_cast<std::uint8_t>(code >> 8));
    }
    return out;
}

class FontPageTest : public testing::WindowFixture {
protected:

    QString Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(files);
        WriteFileBytes(files / name, bytes);
        return QString::fromStdString((files / name).string());
    }

    void Open(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        chosen.push_back(Write(name, bytes));
        form->OpenFileClick();
    }

    QImage Picture() const { return form->TabSheet2->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

    ByteView MainCode() const { return MainCodeData(form->Image()->bytes, form->Table()); }
    std::int64_t MainCodeAt() const { return MainCode().data() - form->Image()->bytes.data(); }

    void ExpectSummary(const char* edit2, const std::string& edit3, const std::string& edit4, const std::string& edit5) {
        EXPECT_EQ(form->Edit2->text().toStdString(), edit2);
        EXPECT_EQ(form->Edit3->text().toStdString(), edit3);
        EXPECT_EQ(form->Edit4->text().toStdString(), edit4);
        EXPECT_EQ(form->Edit5->text().toStdString(), edit5);
    }

    void ExpectNoLibraryShown() {
        for (const QLineEdit* edit : {form->Edit2, form->Edit3, form->Edit4, form->Edit5})
            EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
        EXPECT_TRUE(form->StatusPanelText(1).isEmpty());
        EXPECT_EQ(form->Font(), FontLibrary{});
        EXPECT_EQ(BlackPixels(Picture()), 0);
    }

    void SetViewer(const QString& offset, const QString& count, const QString& width, const QString& height) {
        form->TabSheet2->Edit11->setText(offset);
        form->TabSheet2->Edit12->setText(count);
        form->TabSheet2->Edit13->setText(width);
        form->TabSheet2->Edit14->setText(height);
    }
};

const QRegularExpression kSecondTiming("^字库显示完成,耗时 :(0|[1-9][0-9]*(\\.[0-9]+)?|0\\.[0-9]+) 秒$");

TEST_F(FontPageTest, OpeningShowsTheSummaryTheLibraryAndTheSecondTiming) {
    // 302 glyphs: 14 lines of which nine show whole and the tenth in part.
    const struct {
        const char* what;
        bool standard;
        FontSymbols symbols;
    } cases[] = {{"standard", true, FontSymbols::None},
                 {"standard with the diamond", true, FontSymbols::Diamond},
                 {"trimmed with the diamond", false, FontSymbols::Diamond},
                 {"trimmed with the quotes", false, FontSymbols::Quotes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FontLibrarySpec spec;
        spec.standard = c.standard;
        spec.symbols = c.symbols;
        spec.hanziBeforePair = 300;
        const BuiltFontLibrary built = BuildFontLibrary(spec);
        Open("lib.bin", ImageWithMainCode(built.data));

        const std::string length = Hex8(built.glyphDataLength) + (c.standard ? "标准" : "");
        ExpectSummary(length.c_str(), Hex8(built.codeTableStart), "302", Hex8(built.glyphDataStart));
        EXPECT_TRUE(kSecondTiming.match(form->StatusPanelText(1)).hasMatch()) << form->StatusPanelText(1).toStdString();
        EXPECT_FALSE(form->StatusPanelText(0).isEmpty());
        EXPECT_EQ(Differences(Picture(), ExpectedLibraryPicture(built.glyphs)), 0);
        // The tenth line reaches the bottom row; no glyph of the eleventh line shows.
        EXPECT_GT(BlackPixels(Picture().copy(0, 217, 561, 16)), 0);
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(FontPageTest, TheSampleLibraryIsSummarisedAndDrawnAsTheCoreDrawsIt) {
    const auto sample = BuildSampleFontLibrary();
    ASSERT_TRUE(sample) << sample.error().message;
    constexpr std::int64_t kLead = 0x8000;  // main code bytes before the library
    std::vector<std::uint8_t> mainCode(kLead + sample->bytes.size(), 0x00);
    std::copy(sample->bytes.begin(), sample->bytes.end(), mainCode.begin() + kLead);
    Open("sample.bin", ImageWithMainCode(mainCode));

    const QRegularExpression offset("^0x[0-9A-F]{8}$");
    EXPECT_TRUE(offset.match(form->Edit2->text()).hasMatch()) << form->Edit2->text().toStdString();  // trimmed: no "标准"
    EXPECT_EQ(form->Edit3->text().toStdString(), Hex8(kLead + sample->codeTableStart));
    EXPECT_EQ(form->Edit4->text().toStdString(), std::to_string(sample->charCount));
    EXPECT_TRUE(offset.match(form->Edit5->text()).hasMatch()) << form->Edit5->text().toStdString();
    EXPECT_EQ(form->Edit2->text().toStdString(), Hex8(form->Font().glyphDataLength));
    EXPECT_EQ(form->Edit5->text().toStdString(), Hex8(form->Font().glyphDataStart));
    EXPECT_TRUE(kSecondTiming.match(form->StatusPanelText(1)).hasMatch()) << form->StatusPanelText(1).toStdString();
    // The view beside its scroll bar shows every dot of a line's 23 glyphs.
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    EXPECT_GE(form->TabSheet2->LibraryView->viewport()->width(), 1 + kLibraryGlyphsPerLine * 24);

    const QImage shown = Picture();
    EXPECT_EQ(shown.size(), QSize(561, 233));
    EXPECT_EQ(Differences(shown, FromBitmap(ShowFontLibrary(form->Font(), MainCode()))), 0);
    EXPECT_GT(BlackPixels(shown), 10000);  // real hanzi on every line
}

TEST_F(FontPageTest, WithoutALocatedLibraryTheSummaryPanelAndRecordStayEmpty) {
    const BuiltFontLibrary built = BuildFontLibrary({});
    // Map records alone beyond 0x30000: the pattern is found, the locator is not.
    constexpr std::uint8_t kRecords[] = {0xA1, 0xB0, 0x4A, 0x55, 0xA2, 0xB0, 0x3F, 0x96};
    std::vector<std::uint8_t> mapOnly(6000 + std::size(kRecords), 0x11);
    std::copy(std::begin(kRecords), std::end(kRecords), mapOnly.end() - std::ssize(kRecords));
    const struct {
        const char* what;
        std::vector<std::uint8_t> image;
    } cases[] = {{"map below 0x30000", ImageWithMainCode(built.data, 0x10000)},
                 {"no main code module", ImageWithMainCode(built.data, 0x30000, "other")},
                 {"no library at the map", ImageWithMainCode(mapOnly)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open("lib.bin", ImageWithMainCode(built.data));
        ASSERT_FALSE(form->Edit4->text().isEmpty());
        ASSERT_GT(BlackPixels(Picture()), 0);

        Open("other.bin", c.image);
        ExpectNoLibraryShown();
        // Panel 0 holds the first timing.
        EXPECT_TRUE(form->StatusPanelText(0).startsWith("数据校验分析完成"));
        // The character list button finds no characters: nothing written, nothing said.
        form->Button1->click();
        EXPECT_TRUE(std::filesystem::is_empty(desktop));
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(FontPageTest, ViewerDrawsBlocksOfTheImage) {
    FontLibrarySpec spec;
    spec.standard = true;
    const BuiltFontLibrary built = BuildFontLibrary(spec);
    Open("lib.bin", ImageWithMainCode(built.data));
    const std::int64_t glyphsAt = MainCodeAt() + built.glyphDataStart;

    // 100 glyphs as 24 x 24 blocks: 22 to a line from (0, 0); bytes short of a block are not shown.
    QImage expected = WhitePicture();
    for (int k = 0; k < 100; ++k) DrawGlyph(expected, built.glyphs[static_cast<std::size_t>(k)], 24 * (k % 22), 24 * (k / 22));
    const struct {
        QString offset, count;
    } good[] = {{QString::number(glyphsAt), "7200"},
                {"0x" + QString::number(glyphsAt, 16).toUpper(), "7271"},
                {" $" + QString::number(glyphsAt, 16), "7200"}};
    for (const auto& g : good) {
        SCOPED_TRACE(g.offset.toStdString());
        SetViewer(g.offset, g.count, "24", "24");
        form->TabSheet2->Button8->click();
        EXPECT_EQ(Differences(Picture(), expected), 0);
    }

    // Width 12: two bytes a row, the extra dots spill into the next block.
    SetViewer(QString::number(glyphsAt), "20000", "12", "24");
    form->TabSheet2->Button8Click();
    const auto twelve = ShowDotMatrix(form->Image()->bytes, {glyphsAt, 20000, 12, 24});
    ASSERT_TRUE(twelve);
    EXPECT_EQ(Differences(Picture(), FromBitmap(*twelve)), 0);
    EXPECT_GT(BlackPixels(Picture()), 0);

    // A count past the image's end shows only the whole blocks that remain: here none
    // from the last 71 bytes, and nothing at or past the end.
    const auto size = static_cast<std::int64_t>(form->Image()->bytes.size());
    for (const std::int64_t offset : {size - 71, size, size + 1000}) {
        SetViewer(QString::number(offset), "20000", "24", "24");
        form->TabSheet2->Button8Click();
        EXPECT_EQ(BlackPixels(Picture()), 0) << offset;
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(FontPageTest, ViewerRefusesEntriesInTheErrorBoxAndKeepsThePicture) {
    FontLibrarySpec spec;
    spec.standard = true;
    Open("lib.bin", ImageWithMainCode(BuildFontLibrary(spec).data));
    const struct {
        QString offset, count, width, height;
        std::string error;
    } cases[] = {
        {"abc", "20000", "24", "24", "'abc' is not a valid integer value"},
        {"", "20000", "24", "24", "'' is not a valid integer value"},
        {"12x", "20000", "24", "24", "'12x' is not a valid integer value"},
        {"0", "99999999999", "24", "24", "'99999999999' is not a valid integer value"},
        {"-1", "20000", "24", "24", kNegativeOffsetMessage},
        {"-0x10", "20000", "24", "24", kNegativeOffsetMessage},
        {"0", "20000", "0", "24", kZeroSizeMessage},
        {"0", "20000", "24", "0", kZeroSizeMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        SetViewer("0x30000", "20000", "24", "24");
        form->TabSheet2->Button8Click();
        const QImage before = Picture();
        ASSERT_GT(BlackPixels(before), 0);
        errors.clear();
        SetViewer(c.offset, c.count, c.width, c.height);
        form->TabSheet2->Button8Click();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].toStdString(), c.error);
        EXPECT_EQ(Differences(Picture(), before), 0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FontPageTest, ViewerWithoutAnImageOnlyClearsThePicture) {
    auto notAnImage = ImageWithMainCode({});
    notAnImage[16] = 'X';
    Open("other.bin", notAnImage);
    ASSERT_EQ(form->Image(), nullptr);
    form->TabSheet2->Button8Click();
    EXPECT_EQ(BlackPixels(Picture()), 0);
    EXPECT_EQ(messages, std::vector<QString>{"不是固件文件: other.bin"});
    EXPECT_TRUE(errors.empty());
}

TEST_F(FontPageTest, CharacterListExportWritesTheCodeTableToTheDesktop) {
    FontLibrarySpec spec;
    spec.symbols = FontSymbols::Diamond;
    const BuiltFontLibrary built = BuildFontLibrary(spec);
    Open("lib.bin", ImageWithMainCode(built.data));
    const auto list = desktop / std::filesystem::u8path("中六Zelmor汉字.txt");
    // An older list of that name is replaced.
    WriteFileBytes(list, std::vector<std::uint8_t>(10000, 0x41));

    form->Button1->click();
    EXPECT_EQ(ReadFileBytes(list), ListBytes(built.codes));  // from U+4E00, the diamond left out
    EXPECT_EQ(ReadFileBytes(list).size(), 2u + 2u * built.codes.size());
    EXPECT_EQ(messages, std::vector<QString>{"已导出 UNICODE 汉字表到桌面上,请查看!"});

    // A list that cannot be written (a folder holds its name) is told, not claimed done.
    std::filesystem::remove(list);
    std::filesystem::create_directory(list);
    messages.clear();
    form->Button1Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("无法写入文件 ")) << messages[0].toStdString();
    EXPECT_TRUE(std::filesystem::is_directory(list));
    std::filesystem::remove(list);

    // A missing desktop folder is named and nothing is written.
    const QString missing = QString::fromStdString((home.path() / "NoDesktop").string());
    desktopFolder = missing;
    messages.clear();
    form->Button1Click();
    EXPECT_EQ(messages, std::vector<QString>{"桌面文件夹不存在: " + missing});
    EXPECT_FALSE(std::filesystem::exists(home.path() / "NoDesktop"));
    EXPECT_TRUE(std::filesystem::is_empty(desktop));
}

TEST_F(FontPageTest, DeduplicationWritesTheSortedListOrRefusesTheFile) {
    const char* done = "去重复,并重新排序,保存在桌面上,汉字去重复.txt!";
    const char* notUnicode = "请打开 UNICODE 型文本,或者用本软件导出的中六Zelmor汉字.txt添加修改!";
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* message;
        const char* output;                  // nullptr: nothing written
        std::vector<std::uint16_t> codes;
    } cases[] = {
        {"one hanzi twice", Utf16File("啊\n啊A"), done, "汉字去重复1字.txt", {0x554A}},
        {"no hanzi", Utf16File("Hello, 123\r\n"), done, "汉字去重复0字.txt", {}},
        // Code point order, not GB2312 order; symbols and a character outside GB2312 dropped;
        // the symbol's trail byte never pairs with the next character.
        {"mixed", Utf16File("欲穷千里目；欲更上一层楼。ก一"), done, "汉字去重复10字.txt",
         {0x4E00, 0x4E0A, 0x5343, 0x5C42, 0x66F4, 0x697C, 0x6B32, 0x76EE, 0x7A77, 0x91CC}},
        {"big-endian text", Utf16File("啊", true), notUnicode, nullptr, {}},
        {"no byte order mark", {0x4A, 0x55}, notUnicode, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(desktop);
        std::filesystem::create_directory(desktop);
        messages.clear();
        chosen2.push_back(Write("text.txt", c.file));
        form->Button3->click();
        EXPECT_EQ(messages, std::vector<QString>{QString::fromUtf8(c.message)});
        if (c.output) {
            EXPECT_EQ(ReadFileBytes(desktop / std::filesystem::u8path(c.output)), ListBytes(c.codes));
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(desktop), {}), 1);
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(desktop));
        }
    }

    // A cancelled dialog does nothing; a missing desktop folder is named, nothing written.
    messages.clear();
    std::filesystem::remove_all(desktop);
    std::filesystem::create_directory(desktop);
    form->Button3Click();
    EXPECT_TRUE(messages.empty());
    const QString missing = QString::fromStdString((home.path() / "NoDesktop").string());
    desktopFolder = missing;
    chosen2.push_back(Write("text.txt", Utf16File("啊")));
    form->Button3Click();
    EXPECT_EQ(messages, std::vector<QString>{"桌面文件夹不存在: " + missing});
    EXPECT_FALSE(std::filesystem::exists(home.path() / "NoDesktop"));
    EXPECT_TRUE(std::filesystem::is_empty(desktop));
    EXPECT_TRUE(errors.empty());
}

// The preview band's cell `cell` (24 dots wide, 2 x 2 pixels a dot): light ink where the
// glyph has a dot, the dark band elsewhere. Gives the pixels that differ.
int CellDifferences(const Bitmap& preview, int cell, const GlyphBytes& glyph) {
    int n = 0;
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) {
            const bool ink = (glyph[static_cast<std::size_t>(3 * r + c / 8)] >> (7 - c % 8)) & 1;
            const std::uint32_t want = ink ? kScreenTextPalette.ink : kScreenTextPalette.background;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) n += preview.At(48 * cell + 2 * c + dx, 2 * r + dy) != want;
        }
    return n;
}

// A missing character's cell: framed one dot wide along its edge, empty inside.
void ExpectFramedCell(const Bitmap& preview, int cell) {
    const int x = 48 * cell;
    for (const auto& [px, py] : {std::pair{x, 0}, {x + 47, 47}, {x + 1, 30}, {x + 20, 46}})
        EXPECT_EQ(preview.At(px, py), kScreenTextPalette.missingFrame) << cell << ": " << px << "," << py;
    for (const auto& [px, py] : {std::pair{x + 2, 2}, {x + 24, 24}, {x + 45, 45}})
        EXPECT_EQ(preview.At(px, py), kScreenTextPalette.background) << cell << ": " << px << "," << py;
}

// What is typed into "预览文字" is drawn with the library's glyphs and its missing
// characters counted; after a change of the bytes and its undo it is drawn again from
// the bytes as they are then.
TEST_F(FontPageTest, PreviewLineDrawsTheTextWithTheLibrarysGlyphsFromTheBytesAsTheyAreNow) {
    FontLibrarySpec spec;
    spec.standard = true;  // so that a changed glyph keeps the main code's size
    const BuiltFontLibrary built = BuildFontLibrary(spec);
    Open("lib.bin", ImageWithMainCode(built.data));
    FontPage& page = *form->TabSheet2;
    // Held: U+4E00 (glyph 0) and U+4E03 (glyph 3); missing, each counted once: U+554A, U+6D77.
    page.PreviewText->setText(QString::fromUtf8("一啊一七海啊"));
    EXPECT_EQ(page.PreviewMissing->text().toStdString(), "缺少 2 个字: 啊海");
    EXPECT_TRUE(page.PreviewMissing->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Characters outside GB2312 are counted apart (no library import can take them); the
    // line is a warning only while something is missing.
    struct Line {
        const char* text;
        const char* shown;
        bool warning;
    };
    for (const Line& line : {Line{"一€七", "缺少 0 个字; 不在 GB2312 中: €", true},
                             Line{"啊€啊", "缺少 1 个字: 啊; 不在 GB2312 中: €", true},
                             Line{"七一", "缺少 0 个字", false}}) {
        page.PreviewText->setText(QString::fromUtf8(line.text));
        EXPECT_EQ(page.PreviewMissing->text().toStdString(), line.shown);
        EXPECT_EQ(page.PreviewMissing->styleSheet().contains("color"), line.warning) << line.text;
    }
    page.PreviewText->setText(QString::fromUtf8("一啊一七海啊"));
    const Bitmap& drawn = page.PreviewPicture();
    ASSERT_EQ(drawn.width, 6 * 48);
    ASSERT_EQ(drawn.height, 48);
    EXPECT_EQ(CellDifferences(drawn, 0, built.glyphs[0]), 0);
    EXPECT_EQ(CellDifferences(drawn, 2, built.glyphs[0]), 0);
    EXPECT_EQ(CellDifferences(drawn, 3, built.glyphs[3]), 0);
    for (const int cell : {1, 4, 5}) ExpectFramedCell(drawn, cell);
    // The band shows that picture.
    EXPECT_EQ(Differences(page.PreviewImage->pixmap().toImage().convertToFormat(QImage::Format_RGB32), FromBitmap(drawn)), 0);

    // The main code imported with another glyph for U+4E00: drawn with it; undone: the first again.
    FontLibrarySpec changedSpec = spec;
    changedSpec.glyphOverrides = {{0, fixtures::SingleByteGlyph(40, 0xF0)}};
    const BuiltFontLibrary changed = BuildFontLibrary(changedSpec);
    ASSERT_EQ(changed.data.size(), built.data.size());
    form->SelectGridRow(2);
    chosen.push_back(Write("main.bin", changed.data));
    form->SetDateClick();
    ASSERT_EQ(messages, std::vector<QString>{"已导入到:maincode"});
    EXPECT_EQ(CellDifferences(page.PreviewPicture(), 0, changed.glyphs[0]), 0);
    EXPECT_EQ(CellDifferences(page.PreviewPicture(), 3, built.glyphs[3]), 0);
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(CellDifferences(page.PreviewPicture(), 0, built.glyphs[0]), 0);
    EXPECT_EQ(page.PreviewMissing->text().toStdString(), "缺少 2 个字: 啊海");

    // Only held characters: none missing. An empty line draws and says nothing.
    page.PreviewText->setText(QString::fromUtf8("七一"));
    EXPECT_EQ(page.PreviewMissing->text().toStdString(), "缺少 0 个字");
    EXPECT_EQ(CellDifferences(page.PreviewPicture(), 1, built.glyphs[0]), 0);
    page.PreviewText->clear();
    EXPECT_TRUE(page.PreviewPicture().pixels.empty());
    EXPECT_TRUE(page.PreviewMissing->text().isEmpty());
    // Without a library the line says so instead of drawing.
    page.PreviewText->setText(QString::fromUtf8("一"));
    Open("other.bin", ImageWithMainCode(built.data, 0x10000));
    EXPECT_TRUE(page.PreviewPicture().pixels.empty());
    EXPECT_EQ(page.PreviewMissing->text().toStdString(), "没有找到字库");
    EXPECT_TRUE(errors.empty());
}

// With "保留原有字形" the text import keeps every glyph the library holds exactly as stored,
// through a list in another order with new characters, and says how many it kept and drew;
// without it the same list draws them all again.
TEST_F(FontPageTest, KeepGlyphsBoxKeepsTheHeldGlyphsBitForBit) {
    for (const bool standard : {false, true}) {
        SCOPED_TRACE(standard ? "standard" : "trimmed");
        FontLibrarySpec spec;
        spec.standard = standard;
        spec.symbols = FontSymbols::Diamond;
        BuiltFontLibrary built = BuildFontLibrary(spec);
        built.data.insert(built.data.end(), 4 * 400, 0x55);  // room behind the map for new records
        Open("lib.bin", ImageWithMainCode(built.data));
        ASSERT_TRUE(form->Font().located());
        EXPECT_FALSE(form->KeepGlyphs->isChecked());
        // U+4E00, U+4E07, U+4E03 held (glyphs 0, 7, 3); U+6D77 and U+963F (whose map record
        // the locator starts from) new.
        const std::vector<std::uint8_t> list = ListBytes({0x4E00, 0x4E07, 0x4E03, 0x6D77, 0x963F});
        const auto glyphOf = [&](char32_t character) -> GlyphBytes {
            const auto held = HeldCharacters::Read(form->Font(), MainCode());
            const auto glyph = held ? LibraryGlyph(form->Font(), MainCode(), held->IndexOf(character)) : Result<Glyph>();
            return glyph ? *glyph : GlyphBytes{};
        };
        const struct {
            bool keep;
            std::string message;
        } runs[] = {{true, std::string(kTextImportedMessage) + "\n保留 3 个原有字形, 新画 2 个字形"},
                    {false, kTextImportedMessage}};
        for (const auto& run : runs) {
            SCOPED_TRACE(run.keep ? "kept" : "drawn");
            messages.clear();
            form->KeepGlyphs->setChecked(run.keep);
            chosen.push_back(Write("list.txt", list));
            form->Button2Click();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].toStdString(), run.message);
            for (const auto& [character, k] : {std::pair{U'\u4E00', 0}, {U'\u4E07', 7}, {U'\u4E03', 3}})
                EXPECT_EQ(glyphOf(character) == built.glyphs[static_cast<std::size_t>(k)], run.keep) << k;
            EXPECT_NE(glyphOf(U'\u6D77'), GlyphBytes{});
            ASSERT_TRUE(form->Undo());
        }
    }
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace zelmor
