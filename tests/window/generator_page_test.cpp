// The font generator page in the window: the inspector's boxes, preview, dot grid and
// scroll bars, the font choice, the two library buttons, the memo's text import, and the
// text import into an opened image's font library, on the offscreen platform with a
// temporary HOME whose Desktop folder receives the files.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTextDocument>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include "common/cp936.h"
#include "fixtures/character_list_files.h"
#include "fixtures/font_library_builder.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "font/font_display.h"
#include "font/font_generator.h"
#include "font/inspector.h"
#include "font/text_import.h"
#include "window/form2.h"
#include "window/generator_page.h"
#include "window/test_application.h"
#include "window/window_fixture.h"

namespace zelmor {
namespace {

using fixtures::FirstLevelHanzi;
using fixtures::Utf16ListFile;

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using Dots = std::array<bool, 24 * 24>;

const QRegularExpression kDuration("^生成字库耗时: (0|[1-9][0-9]*)(\\.[0-9]+)?秒$");


Dots PreviewDots(const RasterSettings& settings, const char* utf8) {
    const auto preview = DrawPreviewText(settings, utf8);
    EXPECT_TRUE(preview) << preview.error().message;
    return preview ? preview->dots : Dots{};
}

bool Dot(const Dots& dots, int column, int row) { return dots[static_cast<std::size_t>(row * 24 + column)]; }

int InkCount(const Dots& dots) { return static_cast<int>(std::count(dots.begin(), dots.end(), true)); }

class GeneratorPageTest : public testing::WindowFixture {
protected:
    QString Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::filesystem::create_directories(files);
        WriteFileBytes(files / name, bytes);
        return QString::fromStdString((files / name).string());
    }

    // The dot grid as the cells' texts say: a space marks ink.
    Dots GridDots() const {
        Dots dots{};
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 24; ++c) {
                const QString text = form->TabSheet3->StringGrid2->item(r, c)->text();
                EXPECT_TRUE(text.isEmpty() || text == " ") << c << "," << r;
                dots[static_cast<std::size_t>(r * 24 + c)] = text == " ";
            }
        return dots;
    }

    QImage Preview() const { return form->TabSheet3->Image2->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

    void ExpectBoxes(const char* character, const char* code, const char* zone, const char* position) {
        EXPECT_EQ(form->TabSheet3->Edit7->text().toStdString(), character);
        EXPECT_EQ(form->TabSheet3->Edit8->text().toStdString(), code);
        EXPECT_EQ(form->TabSheet3->Edit9->text().toStdString(), zone);
        EXPECT_EQ(form->TabSheet3->Edit10->text().toStdString(), position);
    }
};

TEST_F(GeneratorPageTest, StartValuesAndTheFirstPreview) {
    ExpectBoxes("海", "BAA3", "1A", "03");
    EXPECT_EQ(form->TabSheet3->Raster(), RasterSettings{});
    const struct {
        QScrollBar* bar;
        int minimum, maximum, value;
    } bars[] = {{form->TabSheet3->ScrollBar1, 0, 12, 7}, {form->TabSheet3->ScrollBar2, 0, 12, 7}, {form->TabSheet3->ScrollBar3, 12, 24, 18}};
    for (const auto& b : bars) {
        SCOPED_TRACE(b.bar->objectName().toStdString());
        EXPECT_EQ(b.bar->minimum(), b.minimum);
        EXPECT_EQ(b.bar->maximum(), b.maximum);
        EXPECT_EQ(b.bar->value(), b.value);
    }
    EXPECT_EQ(form->TabSheet3->ScrollBar1->orientation(), Qt::Vertical);
    EXPECT_EQ(form->TabSheet3->Memo1->toPlainText().toStdString(), MemoStartText());
    // The start text breaks only at its own line ends, each after a phrase: no line is
    // wider than the memo, which would break it in a word.
    const QPlainTextEdit* memo = form->TabSheet3->Memo1;
    const int room = memo->width() - 2 * memo->frameWidth() - memo->verticalScrollBar()->sizeHint().width() -
                     2 * static_cast<int>(memo->document()->documentMargin());
    for (const QString& line : memo->toPlainText().split('\n'))
        EXPECT_LE(QFontMetrics(memo->font()).horizontalAdvance(line), room) << line.toStdString();
    EXPECT_FALSE(form->TabSheet3->CheckBox1->isChecked());
    EXPECT_EQ(form->TabSheet3->ProgressBar1->minimum(), 0);
    EXPECT_EQ(form->TabSheet3->ProgressBar1->maximum(), 80);
    EXPECT_EQ(form->TabSheet3->ProgressBar1->value(), 0);
    EXPECT_TRUE(form->TabSheet3->Edit6->text().isEmpty());
    EXPECT_EQ(form->TabSheet3->Label7->text().toStdString(), "生成字库耗时:");

    // The preview at start: the character in the picture, the red frame, and a grid whose
    // ink cells are exactly the picture's ink pixels of the 24 x 24 square.
    const Dots grid = GridDots();
    EXPECT_GT(InkCount(grid), 60);
    EXPECT_EQ(grid, PreviewDots(RasterSettings{}, "海"));
    const QImage picture = Preview();
    ASSERT_EQ(picture.size(), QSize(36, 36));
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) {
            const QRgb rgb = picture.pixel(c + 7, r + 7);
            const std::uint32_t bgr = static_cast<std::uint32_t>(qBlue(rgb) << 16 | qGreen(rgb) << 8 | qRed(rgb));
            EXPECT_EQ(bgr < 0xB7FFFF, grid[static_cast<std::size_t>(r * 24 + c)]) << c << "," << r;
        }
    for (const QPoint p : {QPoint(0, 6), QPoint(35, 31), QPoint(6, 0), QPoint(31, 35)})
        EXPECT_EQ(picture.pixel(p) & 0xFFFFFF, 0xFF0000u) << p.x() << "," << p.y();
    const QString face = form->TabSheet3->DrawingFaceLabel->text();
    EXPECT_TRUE(face.contains("WenQuanYi Zen Hei")) << face.toStdString();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(GeneratorPageTest, TypingACharacterOrACodeUpdatesTheOtherBoxAndTheGrid) {
    const Dots sea = PreviewDots(RasterSettings{}, "海");
    const Dots ah = PreviewDots(RasterSettings{}, "啊");
    const Dots ab = PreviewDots(RasterSettings{}, "AB");
    // Each step starts from 海 (BAA3, 1A, 03).
    const struct {
        const char* what;
        bool code;  // typed into the code box, else the character box
        const char* typed;
        const char* character;
        const char* codeBox;
        const char* zone;
        const char* position;
        const Dots* grid;
        const char* error;
    } cases[] = {
        {"character 啊", false, "啊", "啊", "B0A1", "10", "01", &ah, nullptr},
        {"code B0A1", true, "B0A1", "啊", "B0A1", "10", "01", &ah, nullptr},
        {"code 4142: two letters", true, "4142", "AB", "4142", "A1", "A2", &ab, nullptr},
        {"code 0041: empty box, the rest kept", true, "0041", "", "0041", "1A", "03", &sea, nullptr},
        {"code 4100: one letter, the rest kept", true, "4100", "A", "4100", "1A", "03", &sea, nullptr},
        {"three characters do nothing", true, "B0A", "海", "B0A", "1A", "03", &sea, nullptr},
        {"not hexadecimal", true, "BAAG", "海", "BAAG", "1A", "03", &sea,
         "'0xBAAG' is not a valid integer value"},
        {"one ASCII character does nothing", false, "A", "A", "BAA3", "1A", "03", &sea, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->TabSheet3->Edit7->setText("一");
        form->TabSheet3->Edit7->setText("海");
        ExpectBoxes("海", "BAA3", "1A", "03");
        ASSERT_EQ(GridDots(), sea);
        errors.clear();
        (c.code ? form->TabSheet3->Edit8 : form->TabSheet3->Edit7)->setText(QString::fromUtf8(c.typed));
        ExpectBoxes(c.character, c.codeBox, c.zone, c.position);
        EXPECT_EQ(GridDots(), *c.grid);
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].toStdString(), c.error);
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(GeneratorPageTest, ScrollBarsMoveAndSizeTheDrawing) {
    const Dots start = GridDots();
    // ScrollBar2 to 0: the ink moves 7 dots to the left and its left part is cut.
    form->TabSheet3->ScrollBar2->setValue(0);
    EXPECT_EQ(form->TabSheet3->Raster().offsetX, 0);
    const Dots left = GridDots();
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c + 7 < 24; ++c)
            EXPECT_EQ(Dot(left, c, r), Dot(start, c + 7, r)) << c << "," << r;
    EXPECT_LT(InkCount(left), InkCount(start));
    form->TabSheet3->ScrollBar2->setValue(7);
    EXPECT_EQ(GridDots(), start);

    // ScrollBar1 to 0: the ink moves 7 dots up.
    form->TabSheet3->ScrollBar1->setValue(0);
    EXPECT_EQ(form->TabSheet3->Raster().offsetY, 0);
    const Dots up = GridDots();
    for (int r = 0; r + 7 < 24; ++r)
        for (int c = 0; c < 24; ++c)
            EXPECT_EQ(Dot(up, c, r), Dot(start, c, r + 7)) << c << "," << r;
    form->TabSheet3->ScrollBar1->setValue(7);

    // ScrollBar3 to 24 points: 32 pixels, larger than the square.
    form->TabSheet3->ScrollBar3->setValue(24);
    EXPECT_EQ(form->TabSheet3->Raster().pointSize, 24);
    RasterSettings big;
    big.pointSize = 24;
    EXPECT_EQ(GridDots(), PreviewDots(big, "海"));
    EXPECT_NE(GridDots(), start);
}

TEST_F(GeneratorPageTest, InkCellsArePaintedRedAndEmptyCellsNever) {
    form->TabSheet3->Edit7->setText("一");
    const Dots dots = GridDots();
    ASSERT_GT(InkCount(dots), 0);
    const QImage grid = form->TabSheet3->StringGrid2->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c) {
            const QRect cell = form->TabSheet3->StringGrid2->visualRect(form->TabSheet3->StringGrid2->model()->index(r, c));
            const QRgb centre = grid.pixel(cell.center()) & 0xFFFFFF;
            const bool red = qRed(centre) > 200 && qGreen(centre) < 60 && qBlue(centre) < 60;
            EXPECT_EQ(red, dots[static_cast<std::size_t>(r * 24 + c)]) << c << "," << r;
            if (red) {
                EXPECT_EQ(centre, 0xFF0000u);
            }
        }
}

TEST_F(GeneratorPageTest, FontChoiceThroughTheDialogAndTheSizeBackTo18Points) {
    const Dots hei = GridDots();
    form->TabSheet3->ScrollBar3->setValue(20);
    ASSERT_EQ(form->TabSheet3->Raster().pointSize, 20);

    // Cancelled: only the size goes back to 18 points; the scroll bar stays.
    form->Button4->click();
    ASSERT_EQ(fontDialogStarts.size(), 1u);
    EXPECT_EQ(fontDialogStarts[0].family.toStdString(), "黑体");
    EXPECT_EQ(fontDialogStarts[0].weight, 700);
    EXPECT_FALSE(fontDialogStarts[0].italic);
    EXPECT_EQ(form->TabSheet3->Raster(), RasterSettings{});
    EXPECT_EQ(form->TabSheet3->ScrollBar3->value(), 20);
    EXPECT_EQ(GridDots(), hei);

    // Accepted: face, weight and style taken, size 18, the preview drawn with the new face,
    // and the next library bears its name.
    form->TabSheet3->ScrollBar3->setValue(22);
    fontChoices.push_back({"AR PL UKai CN", 400, false});
    form->TabSheet3->Button4Click();
    EXPECT_EQ(form->TabSheet3->Raster().fontFace, "AR PL UKai CN");
    EXPECT_EQ(form->TabSheet3->Raster().weight, 400);
    EXPECT_EQ(form->TabSheet3->Raster().pointSize, 18);
    RasterSettings ukai;
    ukai.fontFace = "AR PL UKai CN";
    ukai.weight = 400;
    EXPECT_EQ(GridDots(), PreviewDots(ukai, "海"));
    EXPECT_NE(GridDots(), hei);
    EXPECT_TRUE(form->TabSheet3->DrawingFaceLabel->text().contains("AR PL UKai")) << form->TabSheet3->DrawingFaceLabel->text().toStdString();

    form->TabSheet3->Memo1->setPlainText("海洋");
    form->TabSheet3->Button5->click();
    EXPECT_EQ(ReadFileBytes(desktop / std::filesystem::u8path("AR PL UKai CN字体小字库")).size(), 144u);
    EXPECT_FALSE(std::filesystem::exists(desktop / std::filesystem::u8path("黑体字体小字库")));
}

// The whole grid once (it takes some seconds under the sanitizers).
TEST_F(GeneratorPageTest, StandardLibraryIsTheWholeGridOnTheDesktop) {
    form->TabSheet3->Button6->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].toStdString(), kStandardLibrarySavedMessage);
    const auto file = ReadFileBytes(desktop / std::filesystem::u8path("黑体标准字库"));
    ASSERT_EQ(file.size(), 588816u);
    EXPECT_EQ(form->TabSheet3->Edit6->text(), "8178");
    EXPECT_TRUE(kDuration.match(form->TabSheet3->Label7->text()).hasMatch()) << form->TabSheet3->Label7->text().toStdString();
    EXPECT_EQ(form->TabSheet3->ProgressBar1->value(), 80);
    // 啊 (B0A1) is record 15 x 94, behind AFFE, which has no character to leave ink.
    const auto ah = RenderGlyphs(RasterSettings{}, Utf8ToCp936("啊"));
    ASSERT_TRUE(ah);
    EXPECT_TRUE(std::equal(ah->glyphs.begin(), ah->glyphs.end(), file.begin() + 72 * 15 * 94));
    // The preview is back on the inspector's character.
    EXPECT_EQ(GridDots(), PreviewDots(RasterSettings{}, "海"));
}

TEST_F(GeneratorPageTest, SmallLibraryFromTheMemo) {
    const auto path = desktop / std::filesystem::u8path("黑体字体小字库");
    // 海洋, a line break, 一 and a last lone byte: 9 bytes, 4 records written, 5 drawn.
    form->TabSheet3->Memo1->setPlainText("海洋\n一A");
    form->TabSheet3->Button5->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].toStdString(), kSmallLibrarySavedMessage);
    const std::vector<std::uint8_t> text = {0xBA, 0xA3, 0xD1, 0xF3, 0x0D, 0x0A, 0xD2, 0xBB, 'A'};
    const auto drawn = RenderGlyphs(RasterSettings{}, text);
    ASSERT_TRUE(drawn);
    const auto file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 4u * 72);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), drawn->glyphs.begin()));
    EXPECT_EQ(form->TabSheet3->Edit6->text(), "5");
    EXPECT_TRUE(kDuration.match(form->TabSheet3->Label7->text()).hasMatch()) << form->TabSheet3->Label7->text().toStdString();
    EXPECT_EQ(form->TabSheet3->ProgressBar1->value(), 80);

    // Under two bytes: nothing but the progress bar back to 0. Over 10000 bytes: refused,
    // the older file kept.
    const struct {
        const char* what;
        QString text;
        const char* message;
    } refused[] = {{"empty", "", nullptr},
                   {"one byte", "A", nullptr},
                   {"10002 bytes", QString(5001, QChar(0x6D77)), kTextTooLongMessage}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        messages.clear();
        form->TabSheet3->ProgressBar1->setValue(50);
        form->TabSheet3->Edit6->setText("x");
        form->TabSheet3->Memo1->setPlainText(c.text);
        form->TabSheet3->Button5Click();
        EXPECT_EQ(ReadFileBytes(path), file);
        EXPECT_EQ(form->TabSheet3->Edit6->text(), "x");
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].toStdString(), c.message);
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(form->TabSheet3->ProgressBar1->value(), 0);
        }
    }
    // A desktop that is missing, or a name taken by a folder: told, nothing drawn or written.
    messages.clear();
    form->TabSheet3->Memo1->setPlainText("海洋");
    const auto missing = (home.path() / "nowhere").string();
    desktopFolder = QString::fromStdString(missing);
    form->TabSheet3->Button5Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("桌面文件夹不存在")) << messages[0].toStdString();
    EXPECT_EQ(form->TabSheet3->Edit6->text(), "x");
    desktopFolder = Q(desktop);
    const auto standard = desktop / std::filesystem::u8path("黑体标准字库");
    std::filesystem::create_directory(standard);
    messages.clear();
    form->TabSheet3->Button6Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].toStdString(), kStandardLibrarySavedMessage);
    EXPECT_TRUE(std::filesystem::is_directory(standard));
    EXPECT_TRUE(std::filesystem::is_empty(standard));

    // Exactly 10000 bytes is drawn: 5000 records.
    messages.clear();
    form->TabSheet3->Memo1->setPlainText(QString(5000, QChar(0x4E00)));
    form->TabSheet3->Button5Click();
    EXPECT_EQ(ReadFileBytes(path).size(), 5000u * 72);
    EXPECT_EQ(form->TabSheet3->Edit6->text(), "5000");
}

// With 生成预览 ticked each character shows as it is drawn while the window handles its
// events; meanwhile every other command is disabled and a click on one starts nothing.
TEST_F(GeneratorPageTest, LivePictureKeepsOtherCommandsFromStarting) {
    form->TabSheet3->CheckBox1->setChecked(true);
    form->TabSheet3->Memo1->setPlainText("一二三四");
    bool sawDisabled = false;
    QTimer::singleShot(0, form.get(), [&] {
        sawDisabled = form->Busy() && !form->TabSheet3->Button6->isEnabled() && !form->OpenFile->isEnabled() &&
                      !form->Button2->isEnabled();
        form->TabSheet3->Button6Click();  // ignored while the run goes on
        form->TabSheet3->Button7Click();
    });
    form->TabSheet3->Button5->click();
    EXPECT_TRUE(sawDisabled);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].toStdString(), kSmallLibrarySavedMessage);
    EXPECT_FALSE(std::filesystem::exists(desktop / std::filesystem::u8path("黑体标准字库")));
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->TabSheet3->Button6->isEnabled());
    EXPECT_TRUE(form->OpenFile->isEnabled());
    EXPECT_EQ(form->TabSheet3->Edit6->text(), "4");
    EXPECT_EQ(form->TabSheet3->ProgressBar1->value(), 80);
    const auto drawn = RenderGlyphs(RasterSettings{}, Utf8ToCp936("一二三四"));
    ASSERT_TRUE(drawn);
    EXPECT_EQ(ReadFileBytes(desktop / std::filesystem::u8path("黑体字体小字库")), drawn->glyphs);
    EXPECT_EQ(GridDots(), PreviewDots(RasterSettings{}, "海"));
}

TEST_F(GeneratorPageTest, ImportTextLoadsUtf16AndEightBitFiles) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        std::vector<std::uint8_t> memo;  // the memo's text as the generator reads it
    } cases[] = {
        {"UTF-16 with FF FE, up to the first zero", Utf16ListFile(u"海洋\r\n一\0二"),
         {0xBA, 0xA3, 0xD1, 0xF3, 0x0D, 0x0A, 0xD2, 0xBB}},
        {"8-bit: every line break made CR LF", {0xBA, 0xA3, 0x0D, 0xD1, 0xF3, 0x0A, 0x0D, 'A', 0x0A, 0x0A, 0xD2, 0xBB},
         {0xBA, 0xA3, 0x0D, 0x0A, 0xD1, 0xF3, 0x0D, 0x0A, 'A', 0x0D, 0x0A, 0x0D, 0x0A, 0xD2, 0xBB}},
        // The memo holds characters: bytes that form none show as "?".
        {"FE FF is 8-bit text", {0xFE, 0xFF, 'a', 'b'}, {'?', '?', 'a', 'b'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chosen2.push_back(Write("text.txt", c.file));
        form->TabSheet3->Button7->click();
        EXPECT_EQ(MemoTextToCp936(form->TabSheet3->Memo1->toPlainText().toStdString()), c.memo);
    }
    // A cancelled dialog keeps the memo.
    const QString before = form->TabSheet3->Memo1->toPlainText();
    form->TabSheet3->Button7Click();
    EXPECT_EQ(form->TabSheet3->Memo1->toPlainText(), before);
    EXPECT_TRUE(messages.empty());
}

class TextImportWindowTest : public GeneratorPageTest {
protected:
    // A library (trimmed unless told) of `hanzi` + 2 characters with the diamond before
    // U+4E00, in an opened image.
    fixtures::BuiltFontLibrary OpenLibrary(int freeRoom, int hanzi = 150, bool standard = false) {
        fixtures::FontLibrarySpec spec;
        spec.standard = standard;
        spec.symbols = fixtures::FontSymbols::Diamond;
        spec.hanziBeforePair = hanzi;
        spec.freeRoom = freeRoom;
        auto built = fixtures::BuildFontLibrary(spec);
        built.data.insert(built.data.end(), 4 * 400, 0x55);  // room behind the map for its records
        chosen.push_back(Write("firmware.bin", ImageWithMainCode(built.data)));
        form->OpenFileClick();
        filtersSeen.clear();
        return built;
    }

    std::vector<QString> Summary() const {
        return {form->Edit2->text(), form->Edit3->text(), form->Edit4->text(), form->Edit5->text()};
    }
};

// Import, save, reopen: the summary unchanged, the code table in list order and the
// library picture drawing the newly drawn glyphs.
TEST_F(TextImportWindowTest, ImportThenSaveAndReopenShowsTheImportedGlyphs) {
    OpenLibrary(4000);
    ASSERT_TRUE(form->Font().located());
    const auto summary = Summary();
    const std::u16string list = u"\u4E00\u6D77\u963F\u6D0B";
    chosen.push_back(Write("list.txt", Utf16ListFile(list)));
    form->Button2->click();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet3);
    ASSERT_EQ(filtersSeen.size(), 1u);
    EXPECT_EQ(filtersSeen[0].toStdString(), "txt|*.txt");
    EXPECT_TRUE(form->OpenDialog1Filter.isEmpty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].toStdString(), kTextImportedMessage);
    EXPECT_EQ(form->TabSheet3->Edit6->text(), "4");
    EXPECT_EQ(form->TabSheet3->ProgressBar1->value(), 80);
    EXPECT_TRUE(kDuration.match(form->TabSheet3->Label7->text()).hasMatch()) << form->TabSheet3->Label7->text().toStdString();

    messages.clear();
    form->SaveDate->click();
    ASSERT_EQ(messages.size(), 1u) << messages[0].toStdString();
    std::vector<std::filesystem::path> saved;
    for (const auto& entry : std::filesystem::directory_iterator(desktop)) saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u);
    chosen.push_back(QString::fromStdString(saved[0].string()));
    form->OpenFileClick();
    ASSERT_TRUE(form->Font().located());
    EXPECT_EQ(Summary(), summary);

    const ByteView code = MainCodeData(form->Image()->bytes, form->Table());
    for (std::size_t k = 0; k < list.size(); ++k) {
        const auto at = static_cast<std::size_t>(form->Font().codeTableStart) + 2 * k;
        EXPECT_EQ(code[at] | code[at + 1] << 8, list[k]) << k;
    }
    // The library picture's first line: the four drawn glyphs 24 dots apart from (1, 1).
    const auto drawn = RenderGlyphs(RasterSettings{}, Utf16ToCp936(list));
    ASSERT_TRUE(drawn);
    const QImage shown = form->TabSheet2->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 24; ++c) {
                const bool dot = (drawn->glyphs[static_cast<std::size_t>(72 * k + 3 * r + c / 8)] >> (7 - c % 8)) & 1;
                ink += dot;
                EXPECT_EQ((shown.pixel(1 + 24 * k + c, 1 + r) & 0xFFFFFF) == 0, dot) << k << ": " << c << "," << r;
            }
    EXPECT_GT(ink, 100);
}

TEST_F(TextImportWindowTest, RefusalsAndTheCutAreTold) {
    OpenLibrary(0);
    const std::vector<std::uint8_t> opened = form->Image()->bytes;
    const struct {
        const char* what;
        std::optional<std::vector<std::uint8_t>> file;  // nothing: the dialog is cancelled
        std::string message;
    } refused[] = {
        {"cancelled", std::nullopt, ""},
        {"no FF FE", std::vector<std::uint8_t>{0x00, 0x4E, 0x77, 0x6D}, kNotUnicodeListMessage},
        {"one character too many", Utf16ListFile(FirstLevelHanzi(153)),
         std::string(kTooManyCharactersPrefix) + "1" + kTooManyCharactersSuffix},
        {"a repeated character", Utf16ListFile(u"\u4E00\u6D77\u6D77"), ""},
        {"not starting with U+4E00", Utf16ListFile(u"\u6D77\u4E00"), kListStartMessage},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        messages.clear();
        form->PageControl1->setCurrentWidget(form->TabSheet1);
        if (c.file) chosen.push_back(Write("list.txt", *c.file));
        form->Button2Click();
        EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet3);
        EXPECT_EQ(form->Image()->bytes, opened);
        if (c.file) {
            ASSERT_EQ(messages.size(), 1u);
            if (!c.message.empty()) {
                EXPECT_EQ(messages[0].toStdString(), c.message);
            }
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }

    // Drawn hanzi are far larger than the fixture's glyphs: with no free room the data
    // would be cut at the capacity. The window asks first; "no" writes nothing. (The list
    // keeps the closing pair behind it and leaves out 啊 (B0A1), so 阿 (B0A2) stays the
    // map's first record where the locator finds it.)
    messages.clear();
    std::u16string list = FirstLevelHanzi(151);
    list.erase(1, 1);
    chosen.push_back(Write("list.txt", Utf16ListFile(list)));
    answers.push_back(Answer::No);
    form->Button2Click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].toStdString().find("要导入 150 个字"), std::string::npos) << questions[0].toStdString();
    EXPECT_EQ(form->Image()->bytes, opened);
    EXPECT_FALSE(form->HasUnsavedEdits());
    // "Yes" cuts, which is told (with the characters affected) before the import's own message.
    messages.clear();
    answers.push_back(Answer::Yes);
    chosen.push_back(Write("list.txt", Utf16ListFile(list)));
    form->Button2Click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].toStdString().rfind(kGlyphDataCutMessage, 0), 0u) << messages[0].toStdString();
    EXPECT_EQ(messages[1].toStdString(), kTextImportedMessage);
    EXPECT_TRUE(form->HasUnsavedEdits());
    EXPECT_NE(form->Image()->bytes, opened);
    EXPECT_EQ(form->TabSheet3->Edit6->text(), "150");
}

// The locator finds no library as small as 39 characters (it looks for a code table of at
// least 50), so below 40 the button meets a record without characters: the page changes,
// no dialog opens, nothing is written or said.
TEST_F(TextImportWindowTest, WithoutALibraryOnlyThePageChanges) {
    form->Button2Click();
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet3);
    for (const bool standard : {false, true}) {
        SCOPED_TRACE(standard ? "standard" : "trimmed");
        OpenLibrary(100, 37, standard);
        ASSERT_NE(form->Image(), nullptr);
        ASSERT_LT(form->Font().charCount, 40);
        const std::vector<std::uint8_t> opened = form->Image()->bytes;
        form->PageControl1->setCurrentWidget(form->TabSheet1);
        chosen.push_back(Write("list.txt", Utf16ListFile(u"\u4E00")));
        form->Button2Click();
        EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet3);
        EXPECT_TRUE(filtersSeen.empty());  // no dialog
        EXPECT_EQ(form->Image()->bytes, opened);
        EXPECT_TRUE(messages.empty());
        chosen.clear();
    }
}

}  // namespace
}  // namespace zelmor
