/*
 * Shows the open image's menu texts in a grid, one row per text with its address, room, current
 * text and an editable new-text cell, and turns typed texts or a PO file's entries into one text
 * edit. offsets_ and texts_ run parallel to the grid's rows, holding each row's module offset and
 * current text. filling_ is raised whenever code changes cells, so the cellChanged handler checks
 * only what the user types. filled_ and filledRevision_ let FillIfEdited refill only after the
 * document's revision moves. Write, the PO import and the glyph fill each refresh the window and
 * refill the grid after a successful edit.
 */
#include "window/text_page.h"

#include <algorithm>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "common/file_io.h"
#include "edit/front_texts.h"
#include "edit/missing_glyphs.h"
#include "edit/text_edit.h"
#include "font/font_library.h"
#include "font/text_import.h"
#include "mod/mod_texts.h"
#include "text/po_file.h"
#include "text/text_changes.h"
#include "window/form2.h"
#include "window/generator_page.h"
#include "window/qt_conversions.h"

namespace zelmor {
namespace {

constexpr int kColumnWidths[4] = {84, 40, 200, 220};
constexpr const char* kTitles[4] = {"地址", "空间", "文字", "新文字"};
// Index of "新文字" in kTitles; it is the only column made editable.
constexpr int kNewTextColumn = 3;
constexpr char kPoFilter[] = "po|*.po";
constexpr char kPoExportedText[] = "翻译已导出到桌面";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Cells made with editable false lose Qt::ItemIsEditable, so only the new-text column takes
// typing.
QTableWidgetItem* Cell(const QString& text, bool editable) {
    auto* item = new QTableWidgetItem(text);
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

TextPage::TextPage(TForm2& form) : form_(form) {
    setObjectName("TabSheet6");
    TextGrid = new QTableWidget(0, 4, this);
    TextGrid->setObjectName("TextGrid");
    TextGrid->setGeometry(1, 1, 566, 222);
    for (int c = 0; c < 4; ++c) {
        TextGrid->setHorizontalHeaderItem(c, new QTableWidgetItem(kTitles[c]));
        TextGrid->setColumnWidth(c, kColumnWidths[c]);
    }
    TextGrid->verticalHeader()->setVisible(false);
    TextGrid->verticalHeader()->setDefaultSectionSize(18);
    TextNote = TForm2::MakeLabel(this, "TextNote", "", 8, 60);
    TextNote->resize(550, 40);
    TextNote->setWordWrap(true);
    WriteTextsButton = TForm2::MakeButton(this, "WriteTextsButton", "写入文字", 4, 228, 96, 25);
    ExportPoButton = TForm2::MakeButton(this, "ExportPoButton", "导出翻译", 104, 228, 96, 25);
    ImportPoButton = TForm2::MakeButton(this, "ImportPoButton", "导入翻译", 204, 228, 96, 25);
    MissingGlyphsButton = TForm2::MakeButton(this, "MissingGlyphsButton", kMissingGlyphsLabel, 304, 228, 96, 25);
    connect(WriteTextsButton, &QPushButton::clicked, this, [this] { WriteTextsClick(); });
    connect(ExportPoButton, &QPushButton::clicked, this, [this] { ExportPoClick(); });
    connect(ImportPoButton, &QPushButton::clicked, this, [this] { ImportPoClick(); });
    connect(MissingGlyphsButton, &QPushButton::clicked, this, [this] { MissingGlyphsClick(); });
    // cellChanged also fires for cells set by code; filling_ keeps those from running the
    // typed-text check.
    connect(TextGrid, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (column == kNewTextColumn && !filling_) NewTextEdited(row);
    });
}

// filling_ covers the row removal, and filled_ false makes the next FillIfEdited fill again.
void TextPage::Clear() {
    filled_ = false;
    filling_ = true;
    TextGrid->setRowCount(0);
    filling_ = false;
    offsets_.clear();
    texts_.clear();
    TextNote->clear();
}

// A closed image empties the page; an unchanged revision keeps the grid and whatever is typed in
// it.
void TextPage::FillIfEdited() {
    const ImageDocument& document = form_.Document();
    if (!document.IsOpen()) return Clear();
    if (filled_ && filledRevision_ == document.Revision()) return;
    Fill();
}

// A text typed for a row stays through the filling (an edit elsewhere, "补字") unless the
// row's text now is the typed one (it was written).
void TextPage::Fill() {
    const ImageDocument& document = form_.Document();
    // Typed texts are kept by module offset, not row, because Clear empties offsets_ and rows may
    // shift: a text typed at row 5 whose offset is now row 3 returns at row 3.
    std::vector<std::pair<std::int64_t, QString>> typed;
    for (int row = 0; row < TextGrid->rowCount() && row < static_cast<int>(offsets_.size()); ++row)
        if (const QTableWidgetItem* item = TextGrid->item(row, kNewTextColumn); item && !item->text().isEmpty())
            typed.emplace_back(offsets_[static_cast<std::size_t>(row)], item->text());
    Clear();
    filled_ = true;
    filledRevision_ = document.Revision();
    const auto texts = ReadStateTexts(document.Bytes(), document.State());
    // On a read failure the grid stays empty yet counts as filled at this revision, so
    // FillIfEdited shows the note until the document changes.
    if (!texts) {
        TextNote->setText(Q(texts.error().message));
        return;
    }
    // Guarded so the new empty cells do not trigger NewTextEdited.
    filling_ = true;
    TextGrid->setRowCount(static_cast<int>(texts->texts.size()));
    for (int row = 0; row < TextGrid->rowCount(); ++row) {
        const MenuText& t = texts->texts[static_cast<std::size_t>(row)];
        TextGrid->setItem(row, 0, Cell(Q(texts->Address(t.moduleOffset)), false));
        TextGrid->setItem(row, 1, Cell(QString::number(t.room), false));
        TextGrid->setItem(row, 2, Cell(Q(t.text), false));
        TextGrid->setItem(row, kNewTextColumn, Cell(QString(), true));
        offsets_.push_back(t.moduleOffset);
        texts_.push_back(Q(t.text));
    }
    filling_ = false;
    // filling_ is off again, so each restored text passes through cellChanged and is checked;
    // texts whose offset is gone or which now equal the row's text are dropped.
    for (const auto& [offset, text] : typed) {
        const auto row = std::find(offsets_.begin(), offsets_.end(), offset) - offsets_.begin();
        if (row == static_cast<std::ptrdiff_t>(offsets_.size()) || texts_[static_cast<std::size_t>(row)] == text) continue;
        TextGrid->item(static_cast<int>(row), kNewTextColumn)->setText(text);  // checked as if typed
    }
}

// The typed text checked against the one it replaces: its bytes against the room in the
// room cell, the reasons it would be refused in red in its tooltip.
void TextPage::NewTextEdited(int row) {
    const ImageDocument& document = form_.Document();
    QTableWidgetItem* item = TextGrid->item(row, kNewTextColumn);
    if (!item || row >= static_cast<int>(offsets_.size()) || !document.IsOpen()) return;
    const auto texts = ReadStateTexts(document.Bytes(), document.State());
    const std::int64_t offset = offsets_[static_cast<std::size_t>(row)];
    // old is null when the texts cannot be read or the offset holds no text, and the room cell is
    // then emptied.
    const MenuText* old = texts ? texts->At(offset) : nullptr;
    // The colour, tooltip and room-cell changes below emit cellChanged; filling_ keeps them from
    // re-entering this check.
    filling_ = true;
    item->setForeground(QBrush());
    item->setToolTip(QString());
    // The room cell first returns to the old room; the check's own room text replaces it only when
    // the check gives one.
    TextGrid->item(row, 1)->setText(old ? QString::number(old->room) : QString());
    const QString typed = item->text();
    // An empty text or one equal to the current text is not checked and stays uncoloured.
    if (old && !typed.isEmpty() && typed != texts_[static_cast<std::size_t>(row)]) {
        const TypedTextCheck check = CheckTypedText(document.Bytes(), document.State(), *texts, offset, typed.toStdString());
        if (!check.room.empty()) TextGrid->item(row, 1)->setText(Q(check.room));
        if (!check.reasons.empty()) {
            QStringList reasons;
            for (const std::string& reason : check.reasons) reasons << Q(reason);
            item->setForeground(QColor(0xC0, 0, 0));
            item->setToolTip(reasons.join("\n"));
        }
    }
    filling_ = false;
}

std::vector<std::string> TextPage::TypedTexts() const {
    std::vector<std::string> typed;
    // Typed texts that differ from the row's text, used so the glyph plan counts characters not
    // yet written.
    for (int row = 0; row < TextGrid->rowCount() && row < static_cast<int>(texts_.size()); ++row) {
        const QTableWidgetItem* item = TextGrid->item(row, kNewTextColumn);
        if (item && !item->text().isEmpty() && item->text() != texts_[static_cast<std::size_t>(row)])
            typed.push_back(item->text().toStdString());
    }
    return typed;
}

// The same rows as TypedTexts, each turned into a TextChange through the texts read now; a failed
// read gives no changes.
std::vector<TextChange> TextPage::ChangedRows() const {
    std::vector<TextChange> changes;
    const ImageDocument& document = form_.Document();
    const auto texts = ReadStateTexts(document.Bytes(), document.State());
    if (!texts) return changes;
    for (int row = 0; row < TextGrid->rowCount(); ++row) {
        const QTableWidgetItem* item = TextGrid->item(row, kNewTextColumn);
        if (!item || item->text().isEmpty() || item->text() == texts_[static_cast<std::size_t>(row)]) continue;
        changes.push_back(TypedTextChange(*texts, offsets_[static_cast<std::size_t>(row)], item->text().toStdString()));
    }
    return changes;
}

// The changes as one edit; every refusal is told and nothing is written. After a write the
// grid is filled again and the outcome told.
void TextPage::Write(const std::vector<TextChange>& changes) {
    const auto plan = form_.Document().SetTexts(changes, false, kWriteTextsLabel);
    // A plan error and a plan with refusals both stop before anything is refreshed; the grid keeps
    // what was typed.
    if (!plan) {
        form_.Dialogs().ShowMessage(Q(plan.error().message));
        return;
    }
    if (plan->Refused()) {
        form_.Dialogs().ShowMessage(Q(TextsRefusedText(plan->refusals)));
        return;
    }
    // The window refreshes before Fill, so the refilled grid reads the written texts and drops
    // typed ones now equal to them.
    form_.RefreshAfterEdit();
    Fill();
    // Counts both the texts written and those that already held the typed text.
    const QString written = Q(TextsWrittenText(plan->writes.size(), plan->alreadyWritten.size()));
    form_.SetStatusPanel(0, written);
    form_.Dialogs().ShowMessage(written);
}

// The changed rows as one edit; every refusal is told and nothing is written.
void TextPage::WriteTextsClick() {
    ImageDocument& document = form_.Document();
    if (form_.Busy() || !document.IsOpen()) return;
    const auto changes = ChangedRows();
    if (changes.empty()) {
        form_.Dialogs().ShowMessage(kNoTextChangesText);
        return;
    }
    Write(changes);
}

// "<image name>.po" on the desktop; an older file of that name is replaced or kept as the user answers.
void TextPage::ExportPoClick() {
    const ImageDocument& document = form_.Document();
    if (form_.Busy() || !document.IsOpen()) return;
    const auto texts = ReadStateTexts(document.Bytes(), document.State());
    if (!texts) {
        form_.Dialogs().ShowMessage(Q(texts.error().message));
        return;
    }
    // No desktop, or a user who keeps the older file, ends the export without a message.
    const auto folder = form_.ExistingDesktop();
    if (!folder) return;
    const std::string name = document.Image().path.filename().string();
    // The stem is read as UTF-8 for the path; fixed is the proposed name, while target may be
    // another the user accepted.
    const std::filesystem::path fixed = LocalPath(*folder) / std::filesystem::u8path(ModFileStem(name) + ".po");
    const auto target = form_.DesktopTarget(fixed);
    if (!target) return;
    const std::string po = ExportPoFile(*texts, name);
    // The PO text's bytes go out unchanged through the atomic writer.
    const auto written = WriteFileAtomic(*target, std::vector<std::uint8_t>(po.begin(), po.end()), form_.OutputOptions());
    form_.Dialogs().ShowMessage(written ? TForm2::WrittenText(kPoExportedText, *target, fixed) : Q(written.error().message));
}

// A PO file's translated entries, each checked as a typed text is; every refusal is told and
// nothing is written.
void TextPage::ImportPoClick() {
    ImageDocument& document = form_.Document();
    if (form_.Busy() || !document.IsOpen()) return;
    // The filter is set only for this dialog and cleared after, so other opens are not limited to
    // PO files.
    form_.OpenDialog1Filter = kPoFilter;
    const auto path = form_.Dialogs().OpenDialog1(form_.OpenDialog1Filter);
    form_.OpenDialog1Filter.clear();
    if (!path) return;
    const auto entries = ReadPoFile(LocalPath(*path));
    if (!entries) {
        form_.Dialogs().ShowMessage(Q(entries.error().message));
        return;
    }
    const PoChanges changes = PoEntriesToChanges(*entries);
    // Any refused entry rejects the whole file, so a PO file is written entirely or not at all.
    if (!changes.refusals.empty()) {
        form_.Dialogs().ShowMessage(Q(TextsRefusedText(changes.refusals)));
        return;
    }
    if (changes.changes.empty()) {
        form_.Dialogs().ShowMessage(kNoTextChangesText);
        return;
    }
    Write(changes.changes);
}

// The characters the texts and the typed texts use that the library lacks, drawn with the
// generator page's settings into the entries of characters no text uses, the held glyphs
// kept: asked first, naming both; one undo step.
void TextPage::MissingGlyphsClick() {
    ImageDocument& document = form_.Document();
    if (form_.Busy() || !document.IsOpen()) return;
    // The typed texts are included so their characters get glyphs before those texts are written.
    const auto plan = PlanMissingGlyphs(document.Bytes(), document.State(), TypedTexts());
    if (!plan) {
        form_.Dialogs().ShowMessage(Q(plan.error().message));
        return;
    }
    if (plan->NothingMissing()) {
        form_.Dialogs().ShowMessage(kNothingMissingText);
        return;
    }
    if (form_.Dialogs().AskQuestion({Q(MissingGlyphsQuestion(*plan)), kMissingGlyphsLabel, "不补"}) != TForm2::Answer::Yes) return;
    GeneratorPage& generator = *form_.TabSheet3;
    // EndRender follows ImportFont whether it succeeds or fails, since the result is checked only
    // afterwards.
    generator.BeginRender();
    // New glyphs that need more room than the library has are refused, saying how many fit.
    const auto imported = document.ImportFont(plan->list, generator.Raster(), generator.Callbacks(),
                                              [](const GlyphCut&) { return false; }, kMissingGlyphsLabel, true);
    generator.EndRender();
    // The window refreshes before the outcome is checked, so it shows what the document holds
    // either way.
    form_.RefreshAfterEdit();
    if (!imported) {
        form_.Dialogs().ShowMessage(Q(imported.error().message));
        return;
    }
    // Unreadable glyphs are told in their own message, and the outcome is still reported after it.
    if (!imported->unreadable.empty()) form_.Dialogs().ShowMessage(Q(UnreadableGlyphsText(imported->unreadable)));
    Fill();
    const QString done = Q(MissingGlyphsDoneText(*plan, *imported));
    // The status panel takes only the first line; the message shows the whole text.
    form_.SetStatusPanel(0, done.section('\n', 0, 0));
    form_.Dialogs().ShowMessage(done);
}

}  // namespace zelmor
