#include "window/font_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>

#include <string>

#include "font/font_display.h"
#include "font/library_text.h"
#include "font/text_picture.h"
#include "window/form2.h"
#include "window/generator_page.h"
#include "window/qt_conversions.h"

namespace zelmor {
namespace {

constexpr int kPageWidth = 568;
constexpr int kLibraryViewHeight = 139;
constexpr int kPreviewLineY = 26 + kLibraryViewHeight + 2;
constexpr int kPreviewBandY = kPreviewLineY + 23;
constexpr int kPreviewMargin = 3;

QScrollArea* MakeView(QWidget* page, const char* name, QWidget* content, int y, int height) {
    auto* view = new QScrollArea(page);
    view->setObjectName(name);
    view->setFrameShape(QFrame::NoFrame);
    view->setGeometry(1, y, kPageWidth - 1, height);
    view->setWidget(content);
    return view;
}

}  // namespace

FontPage::FontPage(TForm2& form) : form_(form) {
    setObjectName("TabSheet2");
    // The viewer's four boxes and its button in a row above the picture.
    TForm2::MakeLabel(this, "Label14", "偏移地址:", 4, 6);
    Edit11 = TForm2::MakeEdit(this, "Edit11", 58, 2, 72, 21);
    Edit11->setText("0");
    TForm2::MakeLabel(this, "Label15", "显示字节数:", 138, 6);
    Edit12 = TForm2::MakeEdit(this, "Edit12", 204, 2, 64, 21);
    Edit12->setText("20000");
    TForm2::MakeLabel(this, "Label16", "宽:", 276, 6);
    Edit13 = TForm2::MakeEdit(this, "Edit13", 294, 2, 40, 21);
    Edit13->setText("24");
    TForm2::MakeLabel(this, "Label17", "高:", 342, 6);
    Edit14 = TForm2::MakeEdit(this, "Edit14", 360, 2, 40, 21);
    Edit14->setText("24");
    auto* digitsOnly = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
    for (QLineEdit* edit : {Edit12, Edit13, Edit14}) edit->setValidator(digitsOnly);
    Button8 = TForm2::MakeButton(this, "Button8", "显示字体点阵", 440, 0, 110, 25);

    // The library's picture keeps its size; the page shows its top and scrolls to the rest,
    // so the preview line finds room below it.
    Image1 = new QLabel;
    Image1->setObjectName("Image1");
    Image1->resize(kFontPictureWidth, kFontPictureHeight);
    LibraryView = MakeView(this, "LibraryView", Image1, 26, kLibraryViewHeight);
    LibraryView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ShowPicture1(Bitmap(kFontPictureWidth, kFontPictureHeight));

    TForm2::MakeLabel(this, "Label26", "预览文字:", 4, kPreviewLineY + 4);
    PreviewText = TForm2::MakeEdit(this, "PreviewText", 58, kPreviewLineY, 250, 21);
    PreviewText->setPlaceholderText("输入或粘贴文字, 看接收机上的样子");
    PreviewMissing = TForm2::MakeLabel(this, "PreviewMissing", "", 316, kPreviewLineY + 4);
    PreviewMissing->resize(kPageWidth - 316, PreviewMissing->height());
    PreviewMissing->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Light ink on a dark band, as a TV shows the text.
    PreviewImage = new QLabel;
    PreviewImage->setObjectName("PreviewImage");
    PreviewImage->setMargin(kPreviewMargin);
    PreviewView = MakeView(this, "PreviewView", PreviewImage, kPreviewBandY, 257 - kPreviewBandY);
    QPalette dark = PreviewView->palette();
    dark.setColor(QPalette::Window, QColor::fromRgb(kScreenTextPalette.background));
    PreviewView->setPalette(dark);
    PreviewView->setBackgroundRole(QPalette::Window);
    PreviewView->viewport()->setPalette(dark);
    PreviewView->viewport()->setAutoFillBackground(true);
    PreviewImage->setPalette(dark);
    PreviewImage->setAutoFillBackground(true);

    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(PreviewText, &QLineEdit::textChanged, this, [this] { PreviewTextChange(); });
}

void FontPage::ShowPicture1(const Bitmap& picture) { Image1->setPixmap(QPixmap::fromImage(ToQImage(picture))); }

void FontPage::Refresh() {
    const ImageDocument& document = form_.Document();
    const FontLibrary& font = document.Font();
    if (document.IsOpen() && font.located())
        ShowPicture1(ShowFontLibrary(font, MainCodeData(document.Bytes(), document.Table())));
    else
        ShowPicture1(Bitmap(kFontPictureWidth, kFontPictureHeight));
    PreviewTextChange();
}

void FontPage::Clear() {
    ShowPicture1(Bitmap(kFontPictureWidth, kFontPictureHeight));
    ShowPreview({}, QString());
}

// Any stretch of the open image as dot-matrix blocks. An entry that is no integer, a
// negative offset or count and a width or height of 0 are refused in the error box with
// their messages, and the picture keeps what it showed. Nothing is read
// outside the image; without an image the picture is only cleared.
void FontPage::Button8Click() {
    if (form_.Busy()) return;
    const auto params = ParseDotMatrixParams(Edit11->text().toStdString(), Edit12->text().toStdString(),
                                             Edit13->text().toStdString(), Edit14->text().toStdString());
    if (!params) {
        form_.Dialogs().ShowErrorBox(QString::fromStdString(params.error().message));
        return;
    }
    const ImageDocument& document = form_.Document();
    const auto picture = ShowDotMatrix(document.IsOpen() ? document.Bytes() : ByteView(), *params);
    if (!picture) {
        form_.Dialogs().ShowMessage(QString::fromStdString(picture.error().message));
        return;
    }
    ShowPicture1(*picture);
}

// Drawn from the document's bytes as they are now; a text the core refuses (too large,
// a damaged library, no library) shows why in place of the count.
void FontPage::PreviewTextChange() {
    const std::u32string text = PreviewText->text().toStdU32String();
    if (text.empty()) {
        ShowPreview({}, QString());
        return;
    }
    const ImageDocument& document = form_.Document();
    const FontLibrary library = document.IsOpen() ? document.Font() : FontLibrary{};
    const ByteView mainCode = document.IsOpen() ? MainCodeData(document.Bytes(), document.Table()) : ByteView();
    const auto dots = DrawLibraryText(library, mainCode, text, form_.TabSheet3->Raster(), kPreviewTextScale);
    if (!dots) {
        ShowPreview({}, QString::fromStdString(dots.error().message), true);
        return;
    }
    ShowPreview(TextDotsToBitmap(*dots, kPreviewTextScale, kScreenTextPalette),
                QString::fromStdString(MissingLineText(dots->missing)), !dots->missing.empty());
}

// Red only when characters are missing: "缺少 0 个字" is no warning.
void FontPage::ShowPreview(Bitmap picture, const QString& missing, bool warn) {
    preview_ = std::move(picture);
    if (preview_.pixels.empty()) {
        PreviewImage->clear();
        PreviewImage->resize(0, 0);
    } else {
        PreviewImage->setPixmap(QPixmap::fromImage(ToQImage(preview_)));
        PreviewImage->resize(preview_.width + 2 * kPreviewMargin, preview_.height + 2 * kPreviewMargin);
    }
    PreviewMissing->setStyleSheet(warn ? "color: #C00000;" : QString());
    PreviewMissing->setText(missing);
    PreviewMissing->setToolTip(missing);
}

}  // namespace zelmor
