// The font generator page: the memo and library buttons on the left, the character
// inspector on the right. Their behaviour arrives with the font generator.
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QValidator>

#include "window/form2.h"

namespace zelmor {
namespace {

// The code box shows what is typed in upper case.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Upper-cases the typed text in place and always answers Acceptable, so the box refuses
    // nothing; with Edit8's maximum length of 4 it only limits length and case.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// The inspector grid has this many rows and this many columns; gridSide below is derived from it.
constexpr int kDotGridCells = 24;
constexpr int kDotCellPitch = 6;  // 5-pixel cells and a 1-pixel grid line

const char* const kMemoStartLines[] = {
    "字体生成是一个独立的功能,和改数据无任",
    "何关联,只是用来生成字库的一个独立工具",
    ";",
    "改数据字库还是直接导入文本文件就可以,",
    "增加了字体选择功能,满足对字体有不同爱",
    "好的兄弟;",
    "按 Ctrl + C 复制,按 Ctrl + V 粘贴",
    "或者 点击导入按钮,导入您的文本文件,也",
    "可以!",
    "导入后,点击字体选钮,选择您所要的字体,",
    "其中只有字体和粗细选择有用,字体大小是",
    "固定为24x24的;",
};

}  // namespace

// Only creates and places the widgets and gives them their starting values; no signal is connected
// here, so nothing on this page reacts to the user from this function.
void TForm2::BuildGeneratorPage(QWidget* page) {
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(2, 2, 300, 172);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont;
    // The second family is a fallback for when the first is not installed; a pixel size does not
    // follow the screen's point scaling.
    memoFont.setFamilies({"楷体_GB2312", "AR PL UKai CN"});
    memoFont.setPixelSize(16);
    Memo1->setFont(memoFont);
    QPalette green = Memo1->palette();
    green.setColor(QPalette::Text, QColor(0, 128, 0));
    Memo1->setPalette(green);
    QStringList lines;
    for (const char* line : kMemoStartLines) lines << QString::fromUtf8(line);
    Memo1->setPlainText(lines.join("\n"));

    Button7 = MakeButton(page, "Button7", "导入文本", 2, 178, 64, 25);
    Button5 = MakeButton(page, "Button5", "生成小字库", 70, 178, 72, 25);
    Button6 = MakeButton(page, "Button6", "生成标准字库", 146, 178, 80, 25);
    CheckBox1 = new QCheckBox("生成预览", page);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(230, 182, 76, 17);
    CheckBox1->setChecked(false);

    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(2, 208, 300, 16);
    // The bar starts empty with its text hidden; its maximum is 80, not Qt's default of 100.
    ProgressBar1->setRange(0, 80);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    MakeLabel(page, "Label6", "汉字数量:", 2, 234);
    Edit6 = MakeEdit(page, "Edit6", 56, 230, 60, 21);
    Label7 = MakeLabel(page, "Label7", "生成字库耗时:", 126, 234);
    // Widened to 176 pixels from x = 126, Label7 ends at 302, which is Memo1's right edge (2 +
    // 300), so a longer text stays in the left column.
    Label7->resize(176, Label7->height());

    GroupBox1 = new QGroupBox("状态", page);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(308, 0, 56, 58);
    Image2 = new QLabel(GroupBox1);
    Image2->setObjectName("Image2");
    Image2->setGeometry(10, 16, 36, 36);
    QPixmap blank(36, 36);
    blank.fill(Qt::white);
    Image2->setPixmap(blank);

    QFont boldFont = font();
    boldFont.setPixelSize(15);
    boldFont.setBold(true);
    MakeLabel(page, "Label8", "字符:", 370, 8);
    Edit7 = MakeEdit(page, "Edit7", 400, 4, 44, 23);
    Edit7->setFont(boldFont);
    Edit7->setText("海");
    MakeLabel(page, "Label9", "汉字编码", 370, 36);
    Edit8 = MakeEdit(page, "Edit8", 416, 32, 44, 21);
    Edit8->setMaxLength(4);
    Edit8->setValidator(new UpperCaseValidator(Edit8));
    Edit8->setText("BAA3");
    MakeLabel(page, "Label10", "区码:", 470, 8);
    Edit9 = MakeEdit(page, "Edit9", 500, 4, 36, 21);
    // Read-only: the user cannot type here, and only code changes the text.
    Edit9->setReadOnly(true);
    Edit9->setText("1A");
    MakeLabel(page, "Label11", "位码:", 470, 36);
    Edit10 = MakeEdit(page, "Edit10", 500, 32, 36, 21);
    Edit10->setReadOnly(true);
    Edit10->setText("03");

    // gridSide = 24 * 6 + 2 = 146. The grid and its three scroll bars all use it, so they line up
    // along the grid's edges.
    const int gridSide = kDotGridCells * kDotCellPitch + 2;
    ScrollBar1 = new QScrollBar(Qt::Vertical, page);
    ScrollBar1->setObjectName("ScrollBar1");
    ScrollBar1->setGeometry(310, 62, 16, gridSide);
    ScrollBar1->setRange(0, 12);
    ScrollBar1->setValue(7);

    StringGrid2 = new QTableWidget(kDotGridCells, kDotGridCells, page);
    StringGrid2->setObjectName("StringGrid2");
    StringGrid2->setGeometry(328, 62, gridSide, gridSide);
    StringGrid2->horizontalHeader()->hide();
    StringGrid2->verticalHeader()->hide();
    for (QHeaderView* header : {StringGrid2->horizontalHeader(), StringGrid2->verticalHeader()}) {
        // A minimum section size of 1 lets the 6-pixel default apply, and Fixed stops the user
        // from dragging rows or columns to another size.
        header->setMinimumSectionSize(1);
        header->setDefaultSectionSize(kDotCellPitch);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    // With no scroll bars, editing, selection or focus, the grid only displays.
    StringGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid2->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid2->setFocusPolicy(Qt::NoFocus);

    ScrollBar2 = new QScrollBar(Qt::Horizontal, page);
    ScrollBar2->setObjectName("ScrollBar2");
    ScrollBar2->setGeometry(328, 62 + gridSide + 2, gridSide, 16);
    ScrollBar2->setRange(0, 12);
    ScrollBar2->setValue(7);

    // sizeRowY = 62 + 146 + 22 = 230, which leaves 4 pixels below the 16-pixel horizontal bar that
    // spans 210 to 226.
    const int sizeRowY = 62 + gridSide + 22;
    MakeLabel(page, "Label12", "小", 310, sizeRowY + 1);
    ScrollBar3 = new QScrollBar(Qt::Horizontal, page);
    ScrollBar3->setObjectName("ScrollBar3");
    ScrollBar3->setGeometry(328, sizeRowY, gridSide, 16);
    // The size bar runs from 12 to 24 and starts at 18. It sits between 小 on its left and 大 at x =
    // 328 + 146 + 4 = 478.
    ScrollBar3->setRange(12, 24);
    ScrollBar3->setValue(18);
    MakeLabel(page, "Label13", "大", 328 + gridSide + 4, sizeRowY + 1);
}

}  // namespace zelmor
