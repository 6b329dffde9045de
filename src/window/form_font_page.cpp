// The font library page: the library preview and the dot-matrix viewer; and the three
// buttons below the pages that work on the library (文字到桌面, 文字去重复, 文字到数据).
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include "common/file_io.h"
#include "font/character_list.h"
#include "font/font_display.h"
#include "font/text_import.h"
#include "window/form2.h"
#include "window/qt_conversions.h"
#include "common/timing_text.h"

namespace zelmor {
// The viewer's four boxes and its button in a row above the picture.
void TForm2::BuildFontPage(QWidget* page) {
    MakeLabel(page, "Label14", "偏移地址:", 4, 6);
    Edit11 = MakeEdit(page, "Edit11", 58, 2, 72, 21);
    Edit11->setText("0");
    MakeLabel(page, "Label15", "显示字节数:", 138, 6);
    Edit12 = MakeEdit(page, "Edit12", 204, 2, 64, 21);
    Edit12->setText("20000");
    MakeLabel(page, "Label16", "宽:", 276, 6);
    Edit13 = MakeEdit(page, "Edit13", 294, 2, 40, 21);
    Edit13->setText("24");
    MakeLabel(page, "Label17", "高:", 342, 6);
    Edit14 = MakeEdit(page, "Edit14", 360, 2, 40, 21);
    Edit14->setText("24");
    Button8 = MakeButton(page, "Button8", "显示字体点阵", 440, 0, 110, 25);

    Image1 = new QLabel(page);
    Image1->setObjectName("Image1");
    Image1->setGeometry(1, 26, kFontPictureWidth, kFontPictureHeight);
    ShowPicture1(Bitmap(kFontPictureWidth, kFontPictureHeight));

    // The error box of this page's entries, as the platform shows it.
    showErrorBox = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
}

void TForm2::ShowPicture1(const Bitmap& picture) { Image1->setPixmap(QPixmap::fromImage(ToQImage(picture))); }

// Opening, from the map search on: locate the library in the main code, fill the font
// summary, draw the library and show the second timing (search, location and drawing).
// Without a map beyond 0x30000 or a located library the summary and panel 1 stay empty
// and the record stays cleared, so the font actions find no characters.
void TForm2::OpenFontLibrary() {
    if (!document_.Font().located()) return;
    ShowFontSummary();
    SetStatusPanel(1, "字库显示完成,耗时 :" + QString::fromStdString(SecondsText(TickCountMs() - timingStartMs_)) +
                          " 秒");
}

void TForm2::ShowFontSummary() {
    for (QLineEdit* edit : {Edit2, Edit3, Edit4, Edit5}) edit->clear();
    const FontLibrary& font = document_.Font();
    if (!font.located()) {
        ShowPicture1(Bitmap(Image1->width(), Image1->height()));
        return;
    }
    const FontSummary summary = FontSummaryTexts(font);
    Edit2->setText(QString::fromStdString(summary.glyphDataLength));
    Edit3->setText(QString::fromStdString(summary.codeTableStart));
    Edit4->setText(QString::fromStdString(summary.charCount));
    Edit5->setText(QString::fromStdString(summary.glyphDataStart));
    ShowPicture1(ShowFontLibrary(font, MainCodeData(document_.Bytes(), document_.Table())));
}

// Any stretch of the open image as dot-matrix blocks. An entry that is no integer, a
// negative offset or count and a width or height of 0 are refused in the error box with
// their messages, and the picture keeps what it showed. Nothing is read
// outside the image; without an image the picture is only cleared.
void TForm2::Button8Click() {
    if (busy_) return;
    const auto params = ParseDotMatrixParams(Edit11->text().toStdString(), Edit12->text().toStdString(),
                                             Edit13->text().toStdString(), Edit14->text().toStdString());
    if (!params) {
        showErrorBox(QString::fromStdString(params.error().message));
        return;
    }
    const ByteView image = document_.IsOpen() ? document_.Bytes() : ByteView();
    const auto picture = ShowDotMatrix(image, *params);
    if (!picture) {
        showMessage(QString::fromStdString(picture.error().message));
        return;
    }
    ShowPicture1(*picture);
}

// The located library's code table as a list on the desktop; nothing without a library.
// An older list there is replaced or kept as the user answers.
void TForm2::Button1Click() {
    if (busy_ || !document_.IsOpen() || !document_.Font().located()) return;
    const auto folder = ExistingDesktop();
    if (!folder) return;
    const std::filesystem::path fixed = LocalPath(*folder) / std::filesystem::u8path(kCharacterListFileName);
    const auto target = DesktopTarget(fixed);
    if (!target) return;
    ShowOutcome(ExportCharacterList(document_.Font(), MainCodeData(document_.Bytes(), document_.Table()), *target,
                                    OutputOptions()),
                WrittenText(QString::fromUtf8(kCharacterListExportedMessage), *target, fixed));
}

// The distinct GB2312 hanzi of a chosen UTF-16 text, ascending by code point, as a list
// on the desktop. A cancelled dialog does nothing; a missing desktop folder or a file
// that is not UTF-16 little-endian is told and nothing is written; an older list of the
// same name is replaced or kept as the user answers.
void TForm2::Button3Click() {
    if (busy_) return;
    const auto path = runOpenDialog2();
    if (!path) return;
    const auto folder = ExistingDesktop();
    if (!folder) return;
    const auto codes = DeduplicateTextFile(LocalPath(*path));
    if (!codes) {
        showMessage(QString::fromStdString(codes.error().message));
        return;
    }
    const std::filesystem::path fixed = LocalPath(*folder) / std::filesystem::u8path(DeduplicatedListFileName(codes->size()));
    const auto target = DesktopTarget(fixed);
    if (!target) return;
    WriteOptions options = OutputOptions();
    options.inputs.push_back(LocalPath(*path));
    ShowOutcome(WriteCharacterList(*codes, *target, options),
                WrittenText(QString::fromUtf8(kDeduplicatedMessage), *target, fixed));
}

// The located library rebuilt from a chosen character list, in the image in memory; the
// generator page comes to the front to show the drawing. Without a library of at least 40
// characters only the page changes; a cancelled dialog changes nothing. Every refusal is
// told before a byte is written; the user saves the image afterwards.
void TForm2::Button2Click() {
    if (busy_) return;
    PageControl1->setCurrentWidget(TabSheet3);
    if (!document_.IsOpen() || !CanImportText(document_.Font())) return;
    OpenDialog1Filter = QString::fromUtf8(kTextFileFilter);
    const auto path = runOpenDialog1();
    OpenDialog1Filter.clear();
    if (!path) return;
    const auto list = ReadCharacterListFile(LocalPath(*path), document_.Font());
    if (!list) {
        showMessage(QString::fromStdString(list.error().message));
        return;
    }
    if (MainCodeData(document_.Bytes(), document_.Table()).empty()) return;
    BeginRender();
    // A list whose glyphs need more room than the library has is cut only when the user says so.
    const auto askCut = [this](const GlyphCut& cut) {
        return askQuestion({QString::fromStdString(GlyphCutRefusal(cut)) + "\n\n" + QString::fromUtf8(kGlyphDataCutMessage) +
                                "\n受影响的字: " + QString::fromStdString(cut.affected) + "\n\n仍然导入吗?",
                            "仍然导入", "不导入"}) == Answer::Yes;
    };
    const auto imported = document_.ImportFont(*list, raster_, GeneratorCallbacks(), askCut, "文字到数据");
    EndRender();
    RefreshAfterEdit();
    if (!imported) {
        showMessage(QString::fromStdString(imported.error().message));
        return;
    }
    ShowRenderResult(imported->render);
    if (imported->glyphDataCut)
        showMessage(QString::fromStdString(GlyphDataCutText(imported->cut)));
    showMessage(QString::fromUtf8(kTextImportedMessage));
}

}  // namespace zelmor
