#include "window/generator_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QValidator>

#include "font/font_generator.h"
#include "font/inspector.h"
#include "window/form2.h"
#include "window/qt_conversions.h"

namespace zelmor {
namespace {

// The code box shows what is typed in upper case.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// The dot grid paints each cell through the page's StringGrid2DrawCell.
class DotCellDelegate : public QStyledItemDelegate {
public:
    DotCellDelegate(GeneratorPage* page, QObject* parent) : QStyledItemDelegate(parent), page_(page) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        page_->StringGrid2DrawCell(*painter, index.column(), index.row(), option.rect);
    }

private:
    GeneratorPage* page_;
};

constexpr int kDotGridCells = 24;
constexpr int kDotCellPitch = 6;  // 5-pixel cells and a 1-pixel grid line

void SetScrollBar(QScrollBar* bar, InspectorScrollBar which) {
    const ScrollBarRange range = ScrollBarRangeOf(which);
    bar->setRange(range.minimum, range.maximum);
    bar->setValue(range.start);
}

}  // namespace

GeneratorPage::GeneratorPage(TForm2& form) : QWidget(&form), form_(form) {
    setObjectName("TabSheet3");
    QWidget* page = this;
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(2, 2, 300, 172);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont;
    memoFont.setFamilies({"楷体_GB2312", "AR PL UKai CN"});
    memoFont.setPixelSize(16);
    Memo1->setFont(memoFont);
    QPalette green = Memo1->palette();
    green.setColor(QPalette::Text, QColor(0, 128, 0));
    Memo1->setPalette(green);
    Memo1->setPlainText(QString::fromStdString(MemoStartText()));

    Button7 = TForm2::MakeButton(page, "Button7", "导入文本", 2, 178, 64, 25);
    Button5 = TForm2::MakeButton(page, "Button5", "生成小字库", 70, 178, 72, 25);
    Button6 = TForm2::MakeButton(page, "Button6", "生成标准字库", 146, 178, 80, 25);
    CheckBox1 = new QCheckBox("生成预览", page);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->setGeometry(230, 182, 76, 17);
    CheckBox1->setChecked(false);

    ProgressBar1 = new QProgressBar(page);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(2, 208, 300, 16);
    ProgressBar1->setRange(0, 80);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    TForm2::MakeLabel(page, "Label6", "汉字数量:", 2, 234);
    Edit6 = TForm2::MakeEdit(page, "Edit6", 56, 230, 60, 21);
    Label7 = TForm2::MakeLabel(page, "Label7", "生成字库耗时:", 126, 234);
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

    QFont boldFont = form.font();
    boldFont.setPixelSize(15);
    boldFont.setBold(true);
    TForm2::MakeLabel(page, "Label8", "字符:", 370, 8);
    Edit7 = TForm2::MakeEdit(page, "Edit7", 400, 4, 44, 23);
    Edit7->setFont(boldFont);
    Edit7->setText(QString::fromUtf8(kInspectorStartCharacter));
    TForm2::MakeLabel(page, "Label9", "汉字编码", 370, 36);
    Edit8 = TForm2::MakeEdit(page, "Edit8", 416, 32, 44, 21);
    Edit8->setMaxLength(4);
    Edit8->setValidator(new UpperCaseValidator(Edit8));
    Edit8->setText(QString::fromUtf8(kInspectorStartCode));
    TForm2::MakeLabel(page, "Label10", "区码:", 470, 8);
    Edit9 = TForm2::MakeEdit(page, "Edit9", 500, 4, 36, 21);
    Edit9->setReadOnly(true);
    Edit9->setText(QString::fromUtf8(kInspectorStartZone));
    TForm2::MakeLabel(page, "Label11", "位码:", 470, 36);
    Edit10 = TForm2::MakeEdit(page, "Edit10", 500, 32, 36, 21);
    Edit10->setReadOnly(true);
    Edit10->setText(QString::fromUtf8(kInspectorStartPosition));

    const int gridSide = kDotGridCells * kDotCellPitch + 2;
    ScrollBar1 = new QScrollBar(Qt::Vertical, page);
    ScrollBar1->setObjectName("ScrollBar1");
    ScrollBar1->setGeometry(310, 62, 16, gridSide);
    SetScrollBar(ScrollBar1, InspectorScrollBar::ScrollBar1);

    StringGrid2 = new QTableWidget(kDotGridCells, kDotGridCells, page);
    StringGrid2->setObjectName("StringGrid2");
    StringGrid2->setGeometry(328, 62, gridSide, gridSide);
    StringGrid2->horizontalHeader()->hide();
    StringGrid2->verticalHeader()->hide();
    for (QHeaderView* header : {StringGrid2->horizontalHeader(), StringGrid2->verticalHeader()}) {
        header->setMinimumSectionSize(1);
        header->setDefaultSectionSize(kDotCellPitch);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    StringGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid2->setSelectionMode(QAbstractItemView::NoSelection);
    StringGrid2->setFocusPolicy(Qt::NoFocus);
    StringGrid2->setItemDelegate(new DotCellDelegate(this, StringGrid2));
    for (int row = 0; row < kDotGridCells; ++row)
        for (int column = 0; column < kDotGridCells; ++column) StringGrid2->setItem(row, column, new QTableWidgetItem);

    ScrollBar2 = new QScrollBar(Qt::Horizontal, page);
    ScrollBar2->setObjectName("ScrollBar2");
    ScrollBar2->setGeometry(328, 62 + gridSide + 2, gridSide, 16);
    SetScrollBar(ScrollBar2, InspectorScrollBar::ScrollBar2);

    const int sizeRowY = 62 + gridSide + 22;
    TForm2::MakeLabel(page, "Label12", "小", 310, sizeRowY + 1);
    ScrollBar3 = new QScrollBar(Qt::Horizontal, page);
    ScrollBar3->setObjectName("ScrollBar3");
    ScrollBar3->setGeometry(328, sizeRowY, gridSide, 16);
    SetScrollBar(ScrollBar3, InspectorScrollBar::ScrollBar3);
    TForm2::MakeLabel(page, "Label13", "大", 328 + gridSide + 4, sizeRowY + 1);

    DrawingFaceLabel = new QLabel(page);
    DrawingFaceLabel->setObjectName("DrawingFaceLabel");
    DrawingFaceLabel->setGeometry(480, 62, 84, 120);
    DrawingFaceLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DrawingFaceLabel->setWordWrap(true);
    DrawingFaceLabel->setTextFormat(Qt::PlainText);

    connect(Edit7, &QLineEdit::textChanged, this, [this] { Edit7Change(); });
    connect(Edit8, &QLineEdit::textChanged, this, [this] { Edit8Change(); });
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int p) { ScrollBar1Scroll(p); });
    connect(ScrollBar2, &QScrollBar::valueChanged, this, [this](int p) { ScrollBar2Scroll(p); });
    connect(ScrollBar3, &QScrollBar::valueChanged, this, [this](int p) { ScrollBar3Scroll(p); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    DrawPreview();
}

void GeneratorPage::ShowPicture2(const Bitmap& picture) { Image2->setPixmap(QPixmap::fromImage(ToQImage(picture))); }

// The character box's text drawn with the raster settings into Image2 (with the red guide
// lines) and its 24 x 24 dots into the grid, one space in each ink cell. The label beside
// the grid names the face that draws; a font that cannot be loaded is told there and the
// picture keeps what it showed.
void GeneratorPage::DrawPreview() {
    const auto preview = DrawPreviewText(raster_, Edit7->text().toStdString());
    if (!preview) {
        DrawingFaceLabel->setText(QString::fromStdString(preview.error().message));
        return;
    }
    ShowPicture2(preview->picture);
    const QString ink = QString::fromUtf8(kInkCellText);
    for (int column = 0; column < kDotGridCells; ++column)
        for (int row = 0; row < kDotGridCells; ++row)
            StringGrid2->item(row, column)->setText(preview->Dot(column, row) ? ink : QString());
    const QString face = QString::fromStdString(preview->drawingFace);
    const QString requested = QString::fromStdString(raster_.fontFace);
    const QString standIn = preview->substituted ? "\n(代替 " + requested + ")" : QString();
    DrawingFaceLabel->setText("绘制字体:\n" + face + standIn);
}

// The character's code, zone and position; a text under two bytes changes nothing.
void GeneratorPage::Edit7Change() {
    const auto code = CodeOfCharacterText(Edit7->text().toStdString());
    if (!code) return;
    Edit8->setText(QString::fromStdString(code->code));
    Edit9->setText(QString::fromStdString(code->zone));
    Edit10->setText(QString::fromStdString(code->position));
    DrawPreview();
}

// A typed four-digit code becomes the character; a code that is no hexadecimal number is
// told in the error box and changes nothing.
void GeneratorPage::Edit8Change() {
    const auto character = CharacterOfCode(Edit8->text().toStdString());
    if (!character && character.error().code == ErrorCode::NotFound) {
        ShowCodeWithoutCharacter(QString::fromStdString(character.error().message));
        return;
    }
    if (!character) {
        form_.Dialogs().ShowErrorBox(QString::fromStdString(character.error().message));
        return;
    }
    if (*character) Edit7->setText(QString::fromStdString(**character));
}

// A code of the grid that holds no character: its zone and position, an empty character
// box, preview and dot grid, and the label beside the grid says so.
void GeneratorPage::ShowCodeWithoutCharacter(const QString& message) {
    const auto bytes = CharacterBytesOfCode(Edit8->text().toStdString());
    if (const auto boxes = bytes && *bytes ? CodeOfCharacter(**bytes) : std::nullopt) {
        Edit9->setText(QString::fromStdString(boxes->zone));
        Edit10->setText(QString::fromStdString(boxes->position));
    }
    const QSignalBlocker blocker(Edit7);
    Edit7->clear();
    QPixmap blank(Image2->size());
    blank.fill(Qt::white);
    Image2->setPixmap(blank);
    for (int column = 0; column < kDotGridCells; ++column)
        for (int row = 0; row < kDotGridCells; ++row) StringGrid2->item(row, column)->setText(QString());
    DrawingFaceLabel->setText(message);
}

void GeneratorPage::ScrollBar1Scroll(int position) {
    ApplyScrollBar(raster_, InspectorScrollBar::ScrollBar1, position);
    DrawPreview();
}

void GeneratorPage::ScrollBar2Scroll(int position) {
    ApplyScrollBar(raster_, InspectorScrollBar::ScrollBar2, position);
    DrawPreview();
}

void GeneratorPage::ScrollBar3Scroll(int position) {
    ApplyScrollBar(raster_, InspectorScrollBar::ScrollBar3, position);
    DrawPreview();
}

void GeneratorPage::StringGrid2DrawCell(QPainter& painter, int column, int row, const QRect& rect) {
    const QTableWidgetItem* cell = StringGrid2->item(row, column);
    const QString text = cell ? cell->text() : QString();
    if (DotCellIsInk(text.toStdString())) painter.fillRect(rect, QColor::fromRgb(kInkCellColour));
    else painter.fillRect(rect, StringGrid2->palette().base());
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// The font dialog on the current font; an accepted choice gives the face, weight and
// style. Either way the size goes back to 18 points (ScrollBar3 stays where it is) and
// the preview is drawn again.
void GeneratorPage::Button4Click() {
    if (form_.Busy()) return;
    const DesktopDialogs::FontChoice current{QString::fromStdString(raster_.fontFace), raster_.weight, raster_.italic};
    const auto chosen = form_.Dialogs().FontDialog1(current, raster_.pointSize);
    if (chosen) ApplyFontChoice(raster_, chosen->family.toStdString(), chosen->weight, chosen->italic);
    else ApplyFontChoice(raster_, std::nullopt, raster_.weight, raster_.italic);
    DrawPreview();
}

// The progress bar follows every run. With 生成预览 ticked each character is shown as it
// is drawn and the window handles its pending events; every other command of the window
// is disabled meanwhile, so no second run or image change starts inside the first.
RenderCallbacks GeneratorPage::Callbacks() {
    RenderCallbacks callbacks;
    callbacks.progress = [this](int value) { ProgressBar1->setValue(value); };
    if (CheckBox1->isChecked()) {
        callbacks.glyphDrawn = [this](const GlyphCanvas& canvas, int) {
            ShowPicture2(canvas.ToBitmap());
            QApplication::processEvents();
            return true;
        };
    }
    return callbacks;
}

void GeneratorPage::BeginRender() { form_.BeginDrawingRun(CheckBox1->isChecked()); }

void GeneratorPage::EndRender() { form_.EndDrawingRun(); }

// The end of a run: the count box, the duration, and the preview back to the character.
void GeneratorPage::ShowRenderResult(const RenderResult& result) {
    ProgressBar1->setValue(kProgressMaximum);
    Edit6->setText(QString::number(result.glyphCount));
    Label7->setText(QString::fromStdString(result.durationText));
    DrawPreview();
}

// The whole GB2312 grid as <face>标准字库 on the desktop; an older file of that name is
// replaced or kept as the user answers, before the drawing starts.
void GeneratorPage::Button6Click() {
    if (form_.Busy()) return;
    const auto folder = form_.ExistingDesktop();
    if (!folder) return;
    const std::filesystem::path fixed = LibraryFilePath(LocalPath(*folder), raster_.fontFace, kStandardLibrarySuffix);
    const auto target = form_.DesktopTarget(fixed);
    if (!target) return;
    BeginRender();
    const auto library = GenerateStandardLibrary(raster_, *target, Callbacks(), form_.OutputOptions());
    EndRender();
    if (!library) {
        form_.Dialogs().ShowMessage(QString::fromStdString(library.error().message));
        return;
    }
    ShowRenderResult(library->render);
    form_.Dialogs().ShowMessage(form_.WrittenText(QString::fromUtf8(kStandardLibrarySavedMessage), *target, fixed));
}

// The memo's characters as <face>字体小字库 on the desktop. A text under two bytes does
// nothing; one over 10000 bytes is refused and nothing is written, so an older file of
// that name stays as it was; otherwise it is replaced or kept as the user answers.
void GeneratorPage::Button5Click() {
    if (form_.Busy()) return;
    ProgressBar1->setValue(0);
    const std::vector<std::uint8_t> text = MemoTextToCp936(Memo1->toPlainText().toStdString());
    if (text.size() < 2) return;
    const auto folder = form_.ExistingDesktop();
    if (!folder) return;
    const std::filesystem::path fixed = LibraryFilePath(LocalPath(*folder), raster_.fontFace, kSmallLibrarySuffix);
    const auto target = form_.DesktopTarget(fixed);
    if (!target) return;
    BeginRender();
    const auto library = GenerateSmallLibrary(raster_, text, *target, Callbacks(), form_.OutputOptions());
    EndRender();
    if (!library) {
        form_.Dialogs().ShowMessage(QString::fromStdString(library.error().message));
        return;
    }
    if (!library->written) return;
    ShowRenderResult(library->render);
    form_.Dialogs().ShowMessage(form_.WrittenText(QString::fromUtf8(kSmallLibrarySavedMessage), *target, fixed));
}

// A text file into the memo: UTF-16 with its FF FE mark, or 8-bit GB2312 text.
void GeneratorPage::Button7Click() {
    if (form_.Busy()) return;
    const auto path = form_.Dialogs().OpenDialog2();
    if (!path) return;
    const auto text = ReadMemoTextFile(LocalPath(*path));
    if (!text) {
        form_.Dialogs().ShowMessage(QString::fromStdString(text.error().message));
        return;
    }
    Memo1->setPlainText(QString::fromStdString(text->utf8));
}

}  // namespace zelmor
