// The font summary and the commands below the pages that work on the library (文字到桌面,
// 文字去重复, 文字到数据 with its check box "保留原有字形"); the library's own page is FontPage.
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

#include "common/file_io.h"
#include "font/character_list.h"
#include "font/font_display.h"
#include "font/text_import.h"
#include "window/font_page.h"
#include "window/form2.h"
#include "window/generator_page.h"
#include "window/qt_conversions.h"
#include "common/timing_text.h"

namespace zelmor {

// "保留原有字形" at the pages' top right, where it stays in view beside the tabs whatever
// page is in front, as the button it changes does: off, the text import draws every glyph.
void TForm2::BuildKeepGlyphsBox() {
    KeepGlyphs = new QCheckBox("保留原有字形", PageControl1);
    KeepGlyphs->setObjectName("KeepGlyphs");
    KeepGlyphs->setToolTip("文字到数据: 字库中已有的字保留原有字形, 只画新字");
    PageControl1->setCornerWidget(KeepGlyphs, Qt::TopRightCorner);
}

// Opening, from the map search on: locate the library in the main code, fill the font
// summary, draw the library and show the second timing (search, location and drawing).
// Without a map beyond 0x30000 or a located library the summary and panel 1 stay empty
// and the record stays cleared, so the font actions find no characters.
void TForm2::OpenFontLibrary() {
    ShowFontSummary();
    if (!document_.Font().located()) return;
    SetStatusPanel(1, "字库显示完成,耗时 :" + QString::fromStdString(SecondsText(TickCountMs() - timingStartMs_)) +
                          " 秒");
}

void TForm2::ShowFontSummary() {
    for (QLineEdit* edit : {Edit2, Edit3, Edit4, Edit5}) edit->clear();
    TabSheet2->Refresh();
    const FontLibrary& font = document_.Font();
    if (!font.located()) return;
    const FontSummary summary = FontSummaryTexts(font);
    Edit2->setText(QString::fromStdString(summary.glyphDataLength));
    Edit3->setText(QString::fromStdString(summary.codeTableStart));
    Edit4->setText(QString::fromStdString(summary.charCount));
    Edit5->setText(QString::fromStdString(summary.glyphDataStart));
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
    const auto path = dialogs_->OpenDialog2();
    if (!path) return;
    const auto folder = ExistingDesktop();
    if (!folder) return;
    const auto codes = DeduplicateTextFile(LocalPath(*path));
    if (!codes) {
        dialogs_->ShowMessage(QString::fromStdString(codes.error().message));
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
// told before a byte is written; the user saves the image afterwards. With "保留原有字形"
// the characters the library holds keep their glyphs and the report counts kept and drawn.
void TForm2::Button2Click() {
    if (busy_) return;
    PageControl1->setCurrentWidget(TabSheet3);
    if (!document_.IsOpen() || !CanImportText(document_.Font())) return;
    OpenDialog1Filter = QString::fromUtf8(kTextFileFilter);
    const auto path = dialogs_->OpenDialog1(OpenDialog1Filter);
    OpenDialog1Filter.clear();
    if (!path) return;
    const auto list = ReadCharacterListFile(LocalPath(*path), document_.Font());
    if (!list) {
        dialogs_->ShowMessage(QString::fromStdString(list.error().message));
        return;
    }
    if (MainCodeData(document_.Bytes(), document_.Table()).empty()) return;
    TabSheet3->BeginRender();
    // A list whose glyphs need more room than the library has is cut only when the user says so.
    const auto askCut = [this](const GlyphCut& cut) {
        return dialogs_->AskQuestion({QString::fromStdString(GlyphCutRefusal(cut)) + "\n\n" + QString::fromUtf8(kGlyphDataCutMessage) +
                                "\n受影响的字: " + QString::fromStdString(cut.affected) + "\n\n仍然导入吗?",
                            "仍然导入", "不导入"}) == Answer::Yes;
    };
    const bool keepGlyphs = KeepGlyphs->isChecked();
    const auto imported =
        document_.ImportFont(*list, TabSheet3->Raster(), TabSheet3->Callbacks(), askCut, "文字到数据", keepGlyphs);
    TabSheet3->EndRender();
    RefreshAfterEdit();
    if (!imported) {
        dialogs_->ShowMessage(QString::fromStdString(imported.error().message));
        return;
    }
    TabSheet3->ShowRenderResult(imported->render);
    if (imported->glyphDataCut)
        dialogs_->ShowMessage(QString::fromStdString(GlyphDataCutText(imported->cut)));
    if (!imported->unreadable.empty()) dialogs_->ShowMessage(QString::fromStdString(UnreadableGlyphsText(imported->unreadable)));
    QString done = QString::fromUtf8(kTextImportedMessage);
    if (keepGlyphs) done += "\n" + QString::fromStdString(KeptGlyphsText(*imported));
    dialogs_->ShowMessage(done);
}

}  // namespace zelmor
