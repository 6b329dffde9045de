// The main window, run for real on the offscreen platform with a temporary HOME whose
// Desktop folder receives the outputs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTableWidget>
#include <QUrl>

#include <cstdlib>

#include "common/bytes.h"
#include "common/timing_text.h"
#include "fixtures/image_builder.h"
#include "fixtures/temp_dir.h"
#include "image/lzma_packing.h"
#include "image/module_crc.h"
#include "window/form2.h"
#include "window/generator_page.h"
#include "window/test_application.h"
#include "window/window_fixture.h"

// Fontconfig keeps its configuration caches for the process's life; they are no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

// Fills size bytes with a repeatable pattern, so a test can compare exported data against a fresh
// call. For seed 1, byte 0 is 13 and byte 32 is 224 + 13 + 1 = 238. The k >> 5 term adds one more
// every 32 bytes.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    for (std::size_t k = 0; k < size; ++k) out[k] = static_cast<std::uint8_t>((k * 7 + seed * 13 + (k >> 5)) & 0xFF);
    return out;
}

// Builds the 400 data bytes of the settings module. Each index is a module offset minus 128,
// because module data begins 128 bytes into the module (the packed-data checks below read at start
// + 128). So mode lands at module offset 172 and dwell at 237, where the save tests read them.
std::vector<std::uint8_t> SettingsData(std::uint8_t mode, std::uint8_t dwell) {
    std::vector<std::uint8_t> out(400, 0x00);
    out[172 - 128] = mode;
    out[237 - 128] = dwell;
    return out;
}

// Eight modules: boot loader, plain main code, picture, packed, "NCRC", a broken CRC,
// the settings module (mode 1, dwell 9) and a last module.
struct Expected {
    // One expected grid row: the name goes in column 0, start and nextOffset in columns 1 and 2 as
    // eight-digit hex, the verdict in column 5 and the format in column 7.
    const char* name;
    std::uint32_t start;
    // The distance to the following module, so each start is the previous start plus its
    // nextOffset. For example, 0x2400 = 0x2000 + 0x400. The last module shows 0.
    std::uint32_t nextOffset;
    const char* verdict;
    const char* format;
};
// Rows in chain order, matching EightModuleImage index for index; row i of this table is grid row
// i + 1.
const Expected kModules[] = {
    {"bootloader", 0x0000, 0x1000, "CRC:正确!", ""}, {"maincode", 0x1000, 0x1000, "CRC:正确!", ""},
    {"logo", 0x2000, 0x0400, "CRC:正确!", ""},       {"resource", 0x2400, 0x2000, "CRC:正确!", "LZMA"},
    {"userdb", 0x4400, 0x0200, "NCRC", ""},          {"broken", 0x4600, 0x0200, "CRC:错误!", ""},
    {"setting", 0x4800, 0x0800, "CRC:正确!", ""},    {"tail", 0x5000, 0x0000, "CRC:正确!", ""},
};

// Each spec gives a four-byte tag, a name, the data and the room kept for the module. The pack,
// noCrc, breakCrc and last flags produce the LZMA, NCRC, error and final cases that kModules
// expects.
std::vector<std::uint8_t> EightModuleImage() {
    std::vector<ModuleSpec> m(8);
    m[0] = {{0x01, 0, 0, 0}, "bootloader", Pattern(1000, 1), 0x1000};
    m[1] = {{0x03, 0x01, 0, 0}, "maincode", Pattern(3000, 2), 0x1000};
    m[2] = {{0x02, 0xFD, 0x01, 0x00}, "logo", Pattern(200, 3), 0x400};
    m[3] = {{0x05, 0x02, 0, 0}, "resource", Pattern(5000, 4), 0x2000};
    // Only this module is packed, so only its row shows LZMA, and only its import below has to be
    // packed again.
    m[3].pack = true;
    m[4] = {{0x07, 0, 0, 0}, "userdb", Pattern(100, 5), 0x200};
    m[4].noCrc = true;
    m[5] = {{0x08, 0, 0, 0}, "broken", Pattern(100, 6), 0x200};
    m[5].breakCrc = true;
    // Mode 1 and dwell 9 are the values the two selectors must show as soon as the image opens.
    m[6] = {{0x10, 0xEF, 0x01, 0x00}, "setting", SettingsData(1, 9), 0x800};
    m[7] = {{0x0B, 0, 0, 0}, "tail", Pattern(300, 7), 0x400};
    // The room is 0x400, yet the grid shows nextOffset 0 for this module because it ends the
    // chain.
    m[7].last = true;
    return BuildImage(m);
}

// Builds a chain of 64-byte modules in 0x100 rooms, the first named bootloader and the rest m1, m2
// and so on, so ImageOf(10) ends with m9. It needs at least one module, since m.back() is taken.
std::vector<std::uint8_t> ImageOf(int modules) {
    std::vector<ModuleSpec> m(static_cast<std::size_t>(modules));
    for (int i = 0; i < modules; ++i) {
        m[static_cast<std::size_t>(i)] = {{0x20, static_cast<std::uint8_t>(i), 0, 0},
                                          i == 0 ? "bootloader" : "m" + std::to_string(i), Pattern(64, static_cast<std::uint32_t>(i)),
                                          0x100};
    }
    m.back().last = true;
    return BuildImage(m);
}

// Dereferences the read result unchecked, so the four bytes at offset must lie inside bytes. Every
// call here uses offsets inside an image built by this file.
std::uint32_t BE32(const std::vector<std::uint8_t>& bytes, std::int64_t offset) { return *ReadBE32(bytes, offset); }

// The fixture supplies form, the files, desktop and home folders, and the chosen and messages
// lists that the tests fill and read.
class WindowTest : public testing::WindowFixture {
protected:
    // Creates the files folder on demand, so any test can write its inputs without further set-up.
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = files / name;
        std::filesystem::create_directories(files);
        WriteFileBytes(path, bytes);
        return path;
    }

    static QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

    // Queues path as the answer to the next file dialog, then presses the open button. When
    // nothing is queued the dialog counts as cancelled, as the import test shows.
    void OpenByButton(const std::filesystem::path& path) {
        chosen.push_back(Q(path));
        form->OpenFileClick();
    }
};

// Trailing zeros are dropped, so 1500 ms gives 1.5 and 2000 ms gives 2. Zero gives a bare 0, and
// 123456 keeps all three decimals.
TEST(SecondsText, ShortestGeneralForm) {
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {{0, "0"}, {1, "0.001"}, {16, "0.016"}, {1500, "1.5"}, {2000, "2"}, {123456, "123.456"}};
    for (const auto& c : cases) EXPECT_EQ(SecondsText(c.ms), c.text) << c.ms;
}

TEST_F(WindowTest, StartsWithTheLaidOutWindowAndThePicturePageInFront) {
    EXPECT_EQ(form->windowTitle(), "Zelmor数据分析器 V1.1");
    EXPECT_EQ(form->size(), QSize(572, 419));
    // Equal minimum and maximum sizes fix the window at 572 by 419, which the tab-fitting checks
    // below depend on.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->font().pixelSize(), 11);
    // TabSheet4 sits at index 3, the same page the drop test expects in front at start.
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet4);

    const struct {
        const char* name;
        QRect place;
        const char* text;
    } controls[] = {
        {"Edit1", {3, 6, 251, 21}, ""},          {"OpenFile", {456, 4, 89, 25}, "打开文件"},
        {"ExportModButton", {260, 4, 94, 25}, "导出改版包"}, {"ApplyModButton", {358, 4, 94, 25}, "应用改版包"},
        {"PageControl1", {1, 33, 572, 284}, ""}, {"GetDate", {8, 316, 89, 25}, "导出数据"},
        {"SetDate", {103, 316, 89, 25}, "导入数据"}, {"GetDateA", {198, 316, 89, 25}, "按段导出"},
        {"SetDateA", {293, 316, 89, 25}, "按段导入"}, {"SaveDate", {386, 316, 182, 25}, "校验并保存数据"},
        {"Edit2", {103, 348, 89, 21}, ""},       {"Edit5", {274, 348, 89, 21}, ""},
        {"Edit4", {103, 376, 89, 21}, ""},       {"Edit3", {274, 376, 89, 21}, ""},
        {"Button3", {386, 347, 87, 25}, "文字去重复"}, {"Button4", {479, 347, 89, 25}, "字体选择钮"},
        {"Button1", {386, 374, 89, 25}, "文字到桌面"}, {"Button2", {479, 374, 89, 25}, "文字到数据"},
        {"StringGrid1", {0, 0, 566, 253}, ""},
    };
    // Each control must exist, sit at exactly its listed geometry, carry its caption when it is a
    // button or line edit, and be enabled before any image is open.
    for (const auto& c : controls) {
        auto* widget = form->findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.place) << c.name;
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), c.text) << c.name;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(edit->text(), c.text) << c.name;
        }
        EXPECT_TRUE(widget->isEnabled()) << c.name;
    }
    const struct {
        const char* name;
        QPoint place;
        const char* text;
    } labels[] = {{"Label2", {16, 348}, "字库长度:"}, {"Label5", {198, 348}, "字库地址:"},
                  {"Label4", {16, 378}, "文字数量:"}, {"Label3", {198, 378}, "文字地址:"}};
    for (const auto& l : labels) {
        auto* label = form->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->pos(), l.place) << l.name;
        EXPECT_EQ(label->text(), l.text) << l.name;
        // The labels use a 16-pixel font while the window uses 11.
        EXPECT_EQ(label->font().pixelSize(), 16) << l.name;
    }
    // The four pages, then the comparison page and the menu texts page; every tab and the
    // "保留原有字形" box beside them stay whole in the fixed window.
    const char* captions[] = {"芯片结构", "字库预览", "字体生成", "画面修改", "固件对比", "菜单文字"};
    ASSERT_EQ(form->PageControl1->count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(form->PageControl1->tabText(i), captions[i]);
    QTabBar* tabs = form->PageControl1->tabBar();
    // The last tab's rectangle is mapped from the tab bar into the page control's coordinates, so
    // it can be compared with the box's geometry.
    const QRect lastTab(tabs->mapTo(form->PageControl1, tabs->tabRect(5).topLeft()), tabs->tabRect(5).size());
    const QRect box = form->KeepGlyphs->geometry();
    // The box must start at or after the last tab's right edge and end inside the page control.
    EXPECT_LE(lastTab.right(), box.left());
    EXPECT_LE(box.right(), form->PageControl1->width());
    EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(5)));  // no tab scrolled out of the bar
    EXPECT_GT(tabs->tabRect(5).width(), tabs->fontMetrics().horizontalAdvance(captions[5]));  // nor cut short

    // The module grid before any image: the title row and 11 empty rows.
    EXPECT_EQ(form->GridRowCount(), 12);
    // Column widths in pixels, paired with the title texts of row 0.
    const int widths[] = {96, 64, 60, 65, 66, 72, 69, 42};
    const char* titles[] = {"模块名", "起始地址", "预置长度", "有效长度", "校验", "校验备注", "日期", "格式"};
    ASSERT_EQ(form->StringGrid1->columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(form->StringGrid1->columnWidth(c), widths[c]);
        EXPECT_EQ(form->GridCell(c, 0), titles[c]);
    }
    EXPECT_EQ(form->StringGrid1->rowHeight(0), 20);
    // Clicking selects whole rows; SelectGridRow in later tests picks by row number, with row 0
    // the title.
    EXPECT_EQ(form->StringGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(form->StringGrid1->palette().color(QPalette::Text), QColor(0, 0, 128));

    // The first panel has a fixed width, and the second only a lower bound. Both start empty, and
    // no message box has been shown.
    EXPECT_EQ(form->StatusPanel0->width(), 278);
    EXPECT_GE(form->StatusPanel1->width(), 50);
    EXPECT_EQ(form->StatusBar1->geometry(), QRect(0, 400, 572, 19));
    EXPECT_TRUE(form->StatusPanelText(0).isEmpty());
    EXPECT_TRUE(form->StatusPanelText(1).isEmpty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, PagesHoldTheirControlsWithStartValues) {
    const struct {
        const char* name;
        const char* text;
    } edits[] = {{"Edit11", "0"},  {"Edit12", "20000"}, {"Edit13", "24"}, {"Edit14", "24"}, {"Edit6", ""},
                 {"Edit7", "海"}, {"Edit8", "BAA3"},   {"Edit9", "1A"},  {"Edit10", "03"}, {"Edit16", "640"},
                 {"Edit15", "480"}};
    for (const auto& e : edits) {
        auto* edit = form->findChild<QLineEdit*>(e.name);
        ASSERT_NE(edit, nullptr) << e.name;
        EXPECT_EQ(edit->text(), e.text) << e.name;
    }
    // Digits only where the window asks for it; the offset box takes any text.
    for (const char* name : {"Edit12", "Edit13", "Edit14", "Edit15", "Edit16"}) {
        // The input "12a" must be Invalid, not merely Intermediate, for each of the five numeric
        // boxes.
        const QValidator* validator = form->findChild<QLineEdit*>(name)->validator();
        ASSERT_NE(validator, nullptr) << name;
        QString typed = "12a";
        int pos = 0;
        EXPECT_EQ(validator->validate(typed, pos), QValidator::Invalid) << name;
    }
    // The offset box has no validator at all, so any text is accepted.
    EXPECT_EQ(form->TabSheet2->Edit11->validator(), nullptr);
    EXPECT_TRUE(form->TabSheet3->Edit9->isReadOnly());
    EXPECT_TRUE(form->TabSheet3->Edit10->isReadOnly());
    EXPECT_EQ(form->TabSheet3->Edit8->maxLength(), 4);

    const struct {
        const char* name;
        const char* text;
    } buttons[] = {{"Button8", "显示字体点阵"}, {"Button7", "导入文本"}, {"Button5", "生成小字库"},
                   {"Button6", "生成标准字库"}, {"Button9", "导出画面"}, {"Button10", "导入画面"}};
    for (const auto& b : buttons) {
        auto* button = form->findChild<QPushButton*>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.text) << b.name;
    }
    const struct {
        const char* name;
        const char* text;
    } labels[] = {{"Label7", "生成字库耗时:"}, {"Label18", "画面大小:"}, {"Label22", "最大可用空间 :"},
                  {"Label19", "替换画面宽度"}, {"Label20", "替换画面高度"}, {"Label25", "数据现行模式"},
                  {"Label24", "画面停留时间"}, {"Label27", "图片请勿超过720x576;"},
                  {"Label21", "请把图片按下面宽和高修改好;"}, {"Label23", "然后再导入."}};
    for (const auto& l : labels) {
        auto* label = form->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.text) << l.name;
    }

    // The preview picture starts with a pixmap of this exact size, while the other two image
    // controls are only sized.
    EXPECT_EQ(form->TabSheet2->Image1->pixmap().size(), QSize(561, 233));
    EXPECT_EQ(form->TabSheet3->Image2->size(), QSize(36, 36));
    EXPECT_EQ(form->TabSheet4->Image3->size(), QSize(345, 254));
    EXPECT_TRUE(form->TabSheet3->Memo1->toPlainText().startsWith("字体生成是一个独立的功能,\n和改数据无任何关联,"));
    EXPECT_EQ(form->TabSheet3->Memo1->toPlainText().count('\n'), 13);
    EXPECT_FALSE(form->TabSheet3->CheckBox1->isChecked());
    EXPECT_EQ(form->TabSheet3->ProgressBar1->minimum(), 0);
    EXPECT_EQ(form->TabSheet3->ProgressBar1->maximum(), 80);
    EXPECT_EQ(form->TabSheet3->StringGrid2->rowCount(), 24);
    EXPECT_EQ(form->TabSheet3->StringGrid2->columnCount(), 24);
    const struct {
        QScrollBar* bar;
        Qt::Orientation orientation;
        int min, max, value;
    } bars[] = {{form->TabSheet3->ScrollBar1, Qt::Vertical, 0, 12, 7},
                {form->TabSheet3->ScrollBar2, Qt::Horizontal, 0, 12, 7},
                {form->TabSheet3->ScrollBar3, Qt::Horizontal, 12, 24, 18}};
    // Each scroll bar's orientation, range and start value; the third runs from 12 to 24 and
    // starts at 18.
    for (const auto& b : bars) {
        EXPECT_EQ(b.bar->orientation(), b.orientation) << b.bar->objectName().toStdString();
        EXPECT_EQ(b.bar->minimum(), b.min);
        EXPECT_EQ(b.bar->maximum(), b.max);
        EXPECT_EQ(b.bar->value(), b.value);
    }

    ASSERT_EQ(form->TabSheet4->ComboBox2->count(), 2);
    EXPECT_EQ(form->TabSheet4->ComboBox2->itemText(0), "标准模式");
    EXPECT_EQ(form->TabSheet4->ComboBox2->itemText(1), "测码模式");
    EXPECT_EQ(form->TabSheet4->ComboBox2->currentIndex(), 0);
    EXPECT_FALSE(form->TabSheet4->ComboBox2->isEnabled());
    // One entry per byte value, where index i reads "i 秒". Both selectors stay disabled until an
    // image supplies their values.
    ASSERT_EQ(form->TabSheet4->ComboBox1->count(), 256);
    EXPECT_EQ(form->TabSheet4->ComboBox1->itemText(0), "0 秒");
    EXPECT_EQ(form->TabSheet4->ComboBox1->itemText(255), "255 秒");
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 5);
    EXPECT_FALSE(form->TabSheet4->ComboBox1->isEnabled());
}

TEST_F(WindowTest, OpeningFillsTheGridAndTheFirstTiming) {
    const auto bytes = EightModuleImage();
    const auto path = Write("fw.bin", bytes);
    // Page 1 is put in front first, to show that opening by button leaves the current page alone.
    form->PageControl1->setCurrentIndex(1);
    OpenByButton(path);

    ASSERT_NE(form->Image(), nullptr);
    EXPECT_EQ(form->Edit1->text(), "fw.bin");
    EXPECT_EQ(form->PageControl1->currentIndex(), 1);  // the open button leaves the page in front
    // Nine rows: the title row plus one for each of the eight modules.
    ASSERT_EQ(form->GridRowCount(), 9);
    for (int i = 0; i < 8; ++i) {
        const Expected& e = kModules[i];
        const int row = i + 1;
        const auto hex = [](std::uint32_t v) { return QString::asprintf("%08X", v); };
        EXPECT_EQ(form->GridCell(0, row), e.name) << row;
        EXPECT_EQ(form->GridCell(1, row), hex(e.start)) << row;
        EXPECT_EQ(form->GridCell(2, row), hex(e.nextOffset)) << row;
        // Column 3 is the big-endian word at start + 4 and column 4 the word at start + 12, both
        // read straight from the built bytes.
        EXPECT_EQ(form->GridCell(3, row), hex(BE32(bytes, e.start + 4))) << row;
        EXPECT_EQ(form->GridCell(4, row), hex(BE32(bytes, e.start + 12))) << row;
        EXPECT_EQ(form->GridCell(5, row), e.verdict) << row;
        EXPECT_EQ(form->GridCell(6, row), "2024-05-01") << row;
        EXPECT_EQ(form->GridCell(7, row), e.format) << row;
    }
    // The no-CRC module's check column holds 4E435243, the ASCII codes of NCRC.
    EXPECT_EQ(form->GridCell(4, 5), "4E435243");
    EXPECT_EQ(form->GridCell(3, 2), "00000C28");  // 3000 data bytes + 112

    // Accepts 0, a whole number without a leading zero, or a decimal, which is the form
    // SecondsText produces.
    const QRegularExpression timing("^数据校验分析完成,耗时 :(0|[1-9][0-9]*(\\.[0-9]+)?|0\\.[0-9]+) 秒$");
    EXPECT_TRUE(timing.match(form->StatusPanelText(0)).hasMatch()) << form->StatusPanelText(0).toStdString();
    EXPECT_TRUE(form->StatusPanelText(1).isEmpty());
    EXPECT_TRUE(form->Edit2->text().isEmpty());
    EXPECT_TRUE(messages.empty());

    // The settings selectors show the image's own bytes at once.
    EXPECT_TRUE(form->TabSheet4->ComboBox2->isEnabled());
    EXPECT_TRUE(form->TabSheet4->ComboBox1->isEnabled());
    // Mode 1 selects the second item, and dwell 9 selects index 9.
    EXPECT_EQ(form->TabSheet4->ComboBox2->currentIndex(), 1);
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 9);
}

// With no image open the module buttons say so and write nothing.
TEST_F(WindowTest, WithoutAnImageTheModuleButtonsSaySo) {
    auto other = EightModuleImage();
    // Altering byte 16 makes the file unrecognised, so the open fails with one message, keeps no
    // image and leaves the name box empty.
    other[16] = 'B';
    OpenByButton(Write("other.bin", other));
    EXPECT_EQ(form->Image(), nullptr);
    EXPECT_EQ(messages, std::vector<QString>{"不是固件文件: other.bin"});
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    // A row is selected so that both refusals come from the missing image rather than a missing
    // selection.
    form->SelectGridRow(2);
    form->GetDateClick();
    form->SaveDateClick();
    EXPECT_EQ(messages, (std::vector<QString>{"不是固件文件: other.bin", "请先打开固件文件", "请先打开固件文件"}));
    EXPECT_TRUE(std::filesystem::is_empty(desktop));
}

TEST_F(WindowTest, DroppingThreeFilesOpensTheFirstAndShowsTheModulePage) {
    const auto first = Write("first.bin", EightModuleImage());
    const auto second = Write("second.bin", ImageOf(3));
    const auto third = Write("third.bin", ImageOf(4));
    // At start the picture page is in front.
    ASSERT_EQ(form->PageControl1->currentIndex(), 3);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Q(first)), QUrl::fromLocalFile(Q(second)), QUrl::fromLocalFile(Q(third))});
    // As the platform delivers it: the drag enters a control (here the file name box),
    // which passes it on to the window, then the files drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->Edit1, &enter);
    // The control must accept the drag enter, since Qt delivers a drop only where the enter was
    // accepted.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &drop);

    // Only the first file opens, as the nine rows of EightModuleImage show, and page 0 comes to
    // front, unlike an open by button.
    EXPECT_EQ(form->Edit1->text(), "first.bin");
    EXPECT_EQ(form->GridRowCount(), 9);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, TenModulesAfterFifteenShowTenRows) {
    OpenByButton(Write("a.bin", ImageOf(15)));
    ASSERT_EQ(form->GridRowCount(), 16);
    // This row will not exist once the ten-module image replaces the fifteen-module one.
    form->SelectGridRow(15);
    OpenByButton(Write("b.bin", ImageOf(10)));
    // The grid shrinks to the new count plus the title row.
    EXPECT_EQ(form->GridRowCount(), 11);
    EXPECT_EQ(form->GridCell(0, 10), "m9");
    EXPECT_EQ(form->GridRow(), 0);  // opening selects no module
}

TEST_F(WindowTest, ExportsWriteModuleFilesOnTheDesktop) {
    const auto bytes = EightModuleImage();
    OpenByButton(Write("fw.bin", bytes));

    // Row 1 is the boot loader, which the plain export refuses; no file is written.
    form->SelectGridRow(1);
    form->GetDateClick();
    EXPECT_EQ(messages.back(), "请使用按段导出!");
    EXPECT_FALSE(std::filesystem::exists(desktop / "bootloader"));

    form->SelectGridRow(2);
    form->GetDateClick();
    EXPECT_EQ(messages.back(), "已导出:maincode到桌面上,请查看!");
    // The plain export writes only the module's data bytes, without the header before them.
    EXPECT_EQ(ReadFileBytes(desktop / "maincode"), Pattern(3000, 2));

    form->SelectGridRow(4);
    form->GetDateClick();
    // For the packed module, the plain export writes the unpacked 5000 bytes.
    EXPECT_EQ(messages.back(), "已导出:resource到桌面上,请查看!");
    EXPECT_EQ(ReadFileBytes(desktop / "resource"), Pattern(5000, 4));

    // The segment export writes nextOffset bytes from the module's start, same name.
    form->GetDateAClick();
    EXPECT_EQ(messages.back(), "已导出:resource到桌面上,请查看!");
    // 0x4400 - 0x2400 = 0x2000 is the resource's nextOffset. The file replaces the earlier export
    // of the same name.
    EXPECT_EQ(ReadFileBytes(desktop / "resource"),
              std::vector<std::uint8_t>(bytes.begin() + 0x2400, bytes.begin() + 0x4400));

    form->SelectGridRow(1);
    form->GetDateAClick();
    // The segment export accepts the boot loader that the plain export refused.
    EXPECT_EQ(ReadFileBytes(desktop / "bootloader"), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 0x1000));
    // Five messages: the refusal plus four exports.
    EXPECT_EQ(messages.size(), 5u);
}

TEST_F(WindowTest, ImportsChangeTheImageAndSaveKeepsTheSettings) {
    const auto bytes = EightModuleImage();
    OpenByButton(Write("fw.bin", bytes));

    // Packed module: packed again off the window's thread, then readable by an export.
    const auto replacement = Pattern(6000, 9);
    // Row 4 is the packed resource module.
    form->SelectGridRow(4);
    chosen.push_back(Q(Write("new-resource", replacement)));
    // Posted before the import starts, so it runs inside the import's wait, before its end.
    struct {
        // Each field starts at the opposite of its expected value, so a timer that never fired
        // fails every check.
        bool busy = false, saveEnabled = true, indicatorShown = false, opened = true;
    } during;
    const auto other = Write("other.bin", ImageOf(3));
    // A zero-delay timer fires only once an event loop runs; here that loop is the import's wait
    // for the background packing.
    QTimer::singleShot(0, form.get(), [&] {
        during.busy = form->Busy();
        during.saveEnabled = form->SaveDate->isEnabled();
        during.indicatorShown = form->BusyIndicator->isVisible();
        // While busy, an open must be refused. The save pressed meanwhile must add no message,
        // since messages ends up holding only the import's message.
        during.opened = form->OpenImage(Q(other));
        form->SaveDateClick();
    });
    form->SetDateClick();
    EXPECT_TRUE(during.busy);
    EXPECT_FALSE(during.saveEnabled);
    EXPECT_TRUE(during.indicatorShown);
    EXPECT_FALSE(during.opened);
    EXPECT_EQ(messages, std::vector<QString>{"已导入到:resource"});
    // The name box still shows fw.bin, which confirms the refused open did not replace the image.
    EXPECT_EQ(form->Edit1->text(), "fw.bin");
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->SaveDate->isEnabled());
    EXPECT_FALSE(form->BusyIndicator->isVisible());
    const auto& image = form->Image()->bytes;
    // The five bytes expected at the start of the packed data. At +5 comes the unpacked length as
    // a little-endian word, here 6000.
    const std::uint8_t marker[] = {0x6C, 0x00, 0x00, 0x80, 0x00};
    EXPECT_TRUE(std::equal(std::begin(marker), std::end(marker), image.begin() + 0x2400 + 128));
    EXPECT_EQ(*ReadLE32(image, 0x2400 + 128 + 5), 6000u);
    // The length field minus 112 gives the packed data length, in the same way 3000 + 112 gave
    // maincode's length.
    const auto packedLength = BE32(image, 0x2400 + 4) - 112;
    // Unpacking those bytes must give back the replacement exactly.
    EXPECT_EQ(UnpackModuleData(ByteView(image).subspan(0x2400 + 128, packedLength), 6000)->bytes, replacement);

    // Segment import into the picture module's place.
    std::vector<std::uint8_t> segment(bytes.begin() + 0x2000, bytes.begin() + 0x2400);
    // One byte is flipped so that the segment import is visible at 0x2000 + 200.
    segment[200] ^= 0xFF;
    form->SelectGridRow(3);
    chosen.push_back(Q(Write("logo-segment", segment)));
    form->SetDateAClick();
    EXPECT_EQ(messages.back(), "已导入到:logo");
    EXPECT_EQ(form->Image()->bytes[0x2000 + 200], segment[200]);

    // A cancelled dialog changes nothing and says nothing.
    const auto before = form->Image()->bytes;
    const auto count = messages.size();
    // Nothing is queued in chosen, so the dialog returns no file.
    form->SetDateClick();
    EXPECT_EQ(form->Image()->bytes, before);
    EXPECT_EQ(messages.size(), count);

    form->SaveDateClick();
    EXPECT_EQ(messages.back(), "文件已修改保存在桌面上!");
    // The save name is the open name's stem with 已修改 added, placed on the desktop. It must have
    // the original's size.
    const auto saved = ReadFileBytes(desktop / "fw已修改.bin");
    ASSERT_EQ(saved.size(), bytes.size());
    EXPECT_EQ(saved[0x4800 + 172], 1);  // the image's own mode and dwell time
    EXPECT_EQ(saved[0x4800 + 237], 9);
    ModuleTable table;
    // Walking the saved bytes, every module passes its check, including the one built with a
    // broken CRC.
    WalkModuleChain(saved, table);
    for (int i = 0; i < table.count; ++i) EXPECT_FALSE(table.modules[static_cast<std::size_t>(i)].crcBad) << i;
    // The opened file is never written.
    EXPECT_EQ(ReadFileBytes(files / "fw.bin"), bytes);
}

TEST_F(WindowTest, SaveStoresChangedSelectorsAndStaysOnTheDesktop) {
    OpenByButton(Write("fw.bin", EightModuleImage()));
    // Dwell index 30 stores 30, and mode index 0 stores 0.
    form->TabSheet4->ComboBox1->setCurrentIndex(30);
    form->TabSheet4->ComboBox2->setCurrentIndex(0);
    // A name with parent-folder steps; only its final name is used, so the file still lands on the
    // desktop.
    form->Edit1->setText("../../escape.bin");
    form->SaveDateClick();
    EXPECT_EQ(messages.back(), "文件已修改保存在桌面上!");
    const auto saved = ReadFileBytes(desktop / "escape已修改.bin");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved[0x4800 + 172], 0);
    EXPECT_EQ(saved[0x4800 + 237], 30);
    // Neither home nor its parent receives the file.
    EXPECT_FALSE(std::filesystem::exists(home.path().parent_path() / "escape已修改.bin"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "escape已修改.bin"));

    // Text typed into a selector that names no item stores 0xFF.
    form->TabSheet4->ComboBox2->setEditText("其他");
    form->Edit1->setText("fw.bin");
    form->SaveDateClick();
    EXPECT_EQ(ReadFileBytes(desktop / "fw已修改.bin")[0x4800 + 172], 0xFF);
}

TEST_F(WindowTest, TheSaveNeverReplacesTheOpenedFile) {
    const auto bytes = EightModuleImage();
    // The opened file lies exactly where the save would write.
    const auto opened = desktop / "fw已修改.bin";
    WriteFileBytes(opened, bytes);
    OpenByButton(opened);
    // With fw.bin in the name box, the save target is the opened path itself. The save is refused
    // with a single message, and the file keeps its bytes.
    form->Edit1->setText("fw.bin");
    form->SaveDateClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.back().startsWith("不能覆盖已打开的文件"));
    EXPECT_EQ(ReadFileBytes(opened), bytes);
}

TEST_F(WindowTest, MissingDesktopOrSelectionIsToldAndNothingIsWritten) {
    OpenByButton(Write("fw.bin", EightModuleImage()));
    // Opening selects no row, so both the export and the segment import report the missing
    // selection. A dialog with nothing queued would have stayed silent.
    form->GetDateClick();
    EXPECT_EQ(messages.back(), "请先选择一个模块");
    form->SetDateAClick();
    EXPECT_EQ(messages.back(), "请先选择一个模块");

    // With the desktop folder gone, each of the three writes reports the missing folder and does
    // not create it.
    std::filesystem::remove(desktop);
    form->SelectGridRow(2);
    form->GetDateClick();
    EXPECT_EQ(messages.back(), "桌面文件夹不存在: " + Q(desktop));
    form->GetDateAClick();
    EXPECT_EQ(messages.back(), "桌面文件夹不存在: " + Q(desktop));
    form->SaveDateClick();
    EXPECT_EQ(messages.back(), "桌面文件夹不存在: " + Q(desktop));
    EXPECT_FALSE(std::filesystem::exists(desktop));
    // Two selection messages plus three desktop messages.
    EXPECT_EQ(messages.size(), 5u);
}

TEST_F(WindowTest, AnImportThatDoesNotFitIsRefusedAndTheImageKept) {
    OpenByButton(Write("fw.bin", EightModuleImage()));
    const auto before = form->Image()->bytes;
    form->SelectGridRow(3);  // the picture module's room is 0x400
    // 0x1000 bytes exceed the picture module's 0x400 room.
    chosen.push_back(Q(Write("big", Pattern(0x1000, 3))));
    form->SetDateClick();
    EXPECT_EQ(messages.back(), "文件超出模块空间,无法导入");
    // Row 8 is the last module, whose segment room is also too small for 0x1000 bytes.
    form->SelectGridRow(8);
    chosen.push_back(Q(Write("big", Pattern(0x1000, 3))));
    form->SetDateAClick();
    EXPECT_EQ(messages.back(), "文件超出模块段空间,无法导入");
    // Both refused imports leave the image byte for byte as it was.
    EXPECT_EQ(form->Image()->bytes, before);
}

}  // namespace
}  // namespace zelmor

namespace zelmor {
namespace {

// A plain save keeps settings bytes the selectors cannot show; a selector the user
// changed is stored as chosen.
TEST_F(WindowTest, SaveKeepsSettingsBytesTheSelectorsCannotShow) {
    auto bytes = EightModuleImage();
    bytes[0x4800 + 172] = 7;    // a mode the two-item selector has no entry for
    bytes[0x4800 + 237] = 200;  // a dwell time it has
    // Editing the data changes the settings module. The chain is walked and passed with the bytes
    // to the CRC call, which must return 0, before the file is written.
    ModuleTable table;
    WalkModuleChain(bytes, table);
    ASSERT_EQ(FixModuleCrcs(table, bytes), 0);
    OpenByButton(Write("fw.bin", bytes));
    // No item matches mode 7, so the mode selector shows -1, while dwell 200 has an item of its
    // own.
    EXPECT_EQ(form->TabSheet4->ComboBox2->currentIndex(), -1);
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 200);

    form->SaveDateClick();
    auto saved = ReadFileBytes(desktop / "fw已修改.bin");
    ASSERT_EQ(saved.size(), bytes.size());
    EXPECT_EQ(saved[0x4800 + 172], 7);
    EXPECT_EQ(saved[0x4800 + 237], 200);
    // An untouched save writes the opened image back unchanged, keeping even the mode that no item
    // shows.
    EXPECT_EQ(saved, bytes);

    // Once the user picks values, the save stores them in place of the image's bytes.
    form->TabSheet4->ComboBox2->setCurrentIndex(1);
    form->TabSheet4->ComboBox1->setCurrentIndex(3);
    form->SaveDateClick();
    saved = ReadFileBytes(desktop / "fw已修改.bin");
    EXPECT_EQ(saved[0x4800 + 172], 1);
    EXPECT_EQ(saved[0x4800 + 237], 3);
}

}  // namespace
}  // namespace zelmor
