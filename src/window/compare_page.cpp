/*
 * Builds the comparison page: a read-only file name box, two buttons, a seven-column grid and a
 * monospace memo. Picking a file reads it, checks it for a bootloader name and walks its module
 * chain; Compare then diffs it against the open document, fills one grid row per module coloured
 * by status, and writes summary lines for settings, font, picture and the bytes outside modules
 * into the memo. compared_ holds the picked bytes, their walk, the module diff and the document
 * revision the diff was made at. Stale checks that revision, so CompareAgainIfEdited compares
 * again only after the document changed, and a double click does the same before it reads any
 * bytes.
 */
#include "window/compare_page.h"

#include <QBrush>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "common/file_io.h"
#include "edit/image_comparison.h"
#include "window/form2.h"
#include "window/mod_actions.h"
#include "window/qt_conversions.h"

namespace zelmor {
namespace {

// Pixel widths of the seven grid columns, in the order of kCompareTitles; they add up to 546,
// inside the grid's 566. The constructor loops over exactly seven, the QTableWidget's column
// count, so all three must change together.
constexpr int kCompareColumnWidths[7] = {96, 36, 36, 84, 70, 84, 140};
constexpr const char* kCompareTitles[7] = {"模块名", "A", "B", "状态", "不同字节", "首个不同", "不同字段"};
// Bytes shown from each image after a double click.
constexpr std::size_t kExcerptBytes = 16;

// Used both for the status column and for the double-click message. Each enumerator has a case, so
// the empty return after the switch is reached only by a value outside the enumeration.
QString StatusText(ModuleDiffStatus status) {
    switch (status) {
        case ModuleDiffStatus::Same: return "相同";
        case ModuleDiffStatus::Crc: return "仅校验不同";
        case ModuleDiffStatus::Changed: return "已改变";
        case ModuleDiffStatus::Added: return "新增";
        case ModuleDiffStatus::Removed: return "已删除";
    }
    return {};
}

// Cuts the offset to 32 bits before Hex8 and adds "0x"; no offset gives an empty cell rather than
// a dash.
QString OffsetCell(const std::optional<std::int64_t>& offset) {
    return offset ? "0x" + QString::fromStdString(Hex8(static_cast<std::uint32_t>(*offset))) : QString();
}

// A module absent from one image has no index there and shows "-", as an Added or Removed row does
// on one side.
QString IndexCell(const std::optional<int>& index) { return index ? QString::number(*index) : QString("-"); }

QString Arrow(const QString& a, const QString& b) { return a + " -> " + b; }

// "无" when the library was not located, so charCount is shown only for a located library.
QString FontCount(const FontLibrary& library) {
    return library.located() ? QString::number(library.charCount) + " 个字" : QString("无");
}

// For example width 720, height 576 and 829440 bytes give "720x576 829440 字节"; no picture gives
// "无".
QString PictureText(const std::optional<PictureSummary>& s) {
    if (!s) return "无";
    return QString::number(s->width) + "x" + QString::number(s->height) + " " + QString::number(s->bytes) + " 字节";
}

// The lines of the parts beside the modules that differ: settings, font library, picture,
// the bytes outside the modules.
QStringList SummaryLines(const ImageComparison& c) {
    QStringList lines;
    // Settings are optional: a missing settings block adds no line, as do equal settings.
    if (const auto& s = c.modules.settings; s && !s->Same())
        lines << "画面设置: 模式 " + Arrow(QString::number(s->modeA), QString::number(s->modeB)) + ", 停留时间 " +
                     Arrow(QString::number(s->dwellA), QString::number(s->dwellB));
    // The format note is added only when both libraries were located and still compare unequal,
    // which the character count alone does not show.
    if (!c.font.Same())
        lines << "字库: " + Arrow(FontCount(c.font.a), FontCount(c.font.b)) + ", " +
                     QString::number(c.font.charactersChanged) + " 个字不同" +
                     (c.font.a.located() && c.font.b.located() && c.font.a != c.font.b ? ", 字库格式不同" : "");
    if (!c.picture.same) lines << "画面: " + Arrow(PictureText(c.picture.a), PictureText(c.picture.b)) + ", 数据不同";
    // Outside bytes add a line only when at least one differs, so firstChange is then expected to
    // be set.
    if (const OutsideDiff& o = c.modules.outside; o.bytesChanged > 0)
        lines << "模块之外: " + QString::number(o.bytesChanged) + " 字节不同, 首个在 " + OffsetCell(o.firstChange);
    return lines;
}

}  // namespace

// Static and public; Compare gives every cell of a row this colour. Same is white, so only
// differing rows stand out.
QColor ComparePage::CompareStatusColour(ModuleDiffStatus status) {
    switch (status) {
        case ModuleDiffStatus::Same: return QColor(255, 255, 255);
        case ModuleDiffStatus::Crc: return QColor(255, 240, 160);
        case ModuleDiffStatus::Changed: return QColor(255, 176, 176);
        case ModuleDiffStatus::Added: return QColor(176, 232, 176);
        case ModuleDiffStatus::Removed: return QColor(200, 200, 200);
    }
    return {};
}

// All geometry is fixed pixels inside the page; the grid ends at y 182 and the memo starts at 186.
ComparePage::ComparePage(TForm2& form) : form_(form) {
    setObjectName("TabSheet5");
    QWidget* page = this;
    Label28 = TForm2::MakeLabel(page, "Label28", "对比固件:", 4, 8);
    Edit17 = TForm2::MakeEdit(page, "Edit17", 64, 5, 282, 21);
    Edit17->setReadOnly(true);
    Button12 = TForm2::MakeButton(page, "Button12", "生成改版包", 352, 3, 100, 25);
    Button11 = TForm2::MakeButton(page, "Button11", "选择对比固件", 456, 3, 104, 25);
    StringGrid3 = new QTableWidget(0, 7, page);
    StringGrid3->setObjectName("StringGrid3");
    StringGrid3->setGeometry(0, 32, 566, 150);
    StringGrid3->verticalHeader()->hide();
    StringGrid3->verticalHeader()->setDefaultSectionSize(20);
    StringGrid3->horizontalHeader()->setFixedHeight(20);
    StringGrid3->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Headers cannot be clicked, so the table is never re-sorted and row numbers keep matching
    // compared_.diff.modules.
    StringGrid3->horizontalHeader()->setSectionsClickable(false);
    QStringList titles;
    for (int column = 0; column < 7; ++column) {
        StringGrid3->setColumnWidth(column, kCompareColumnWidths[column]);
        titles << kCompareTitles[column];
    }
    StringGrid3->setHorizontalHeaderLabels(titles);
    StringGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid3->setWordWrap(false);
    Memo2 = new QPlainTextEdit(page);
    Memo2->setObjectName("Memo2");
    Memo2->setGeometry(0, 186, 566, 66);
    Memo2->setReadOnly(true);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed("monospace");
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPixelSize(11);
    Memo2->setFont(fixed);
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
    connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
    // Only the row is passed on; every column of a row leads to the same module.
    connect(StringGrid3, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { StringGrid3DblClick(row); });
}

// Resets the revision to 0 and empties the diff, so Stale is false and Comparison() is empty until
// the next pick. comparisonsMade_ is not reset.
void ComparePage::Clear() {
    compared_ = {};
    Edit17->clear();
    StringGrid3->setRowCount(0);
    Memo2->clear();
}

void ComparePage::Button11Click() {
    if (form_.Busy()) return;
    if (!form_.Document().IsOpen()) {
        form_.Dialogs().ShowMessage(kOpenImageFirstText);
        return;
    }
    // A refused comparison is shown on the page; nothing else follows from it here.
    if (const auto path = form_.Dialogs().OpenDialog1(form_.OpenDialog1Filter)) (void)CompareWith(*path);
}

// The open image as it is now against the picked file.
void ComparePage::Button12Click() {
    if (form_.Busy()) return;
    // Empty bytes mean no file has been picked since the last Clear.
    if (compared_.bytes.empty()) {
        form_.Dialogs().ShowMessage("请先选择对比固件");
        return;
    }
    const ImageDocument& document = form_.Document();
    // The document's current bytes and table are passed, not those of the last comparison,
    // together with the picked file's name for the mod.
    form_.Mods->ExportComparedMod(document.Bytes(), document.Table(), compared_.bytes, compared_.table, Edit17->text());
}

bool ComparePage::CompareWith(const QString& path) {
    // Cleared first, so a refused file leaves an empty page rather than the previous file's rows.
    Clear();
    if (!form_.Document().IsOpen()) {
        form_.Dialogs().ShowMessage(kOpenImageFirstText);
        return false;
    }
    auto bytes = ReadInputFile(LocalPath(path), kMaxImageBytes, kImageLimitName);
    if (!bytes) {
        form_.Dialogs().ShowMessage(QString::fromStdString(bytes.error().message));
        return false;
    }
    if (!HasBootloaderName(*bytes)) {
        form_.Dialogs().ShowMessage(QString::fromStdString(NotAnImageText(QFileInfo(path).fileName().toStdString())));
        return false;
    }
    Edit17->setText(QFileInfo(path).fileName());
    compared_.bytes = std::move(*bytes);
    // The walk of the picked file is made once here and kept; later comparisons reuse
    // compared_.table.
    form_.RunWhileBusy([this] { WalkModuleChain(compared_.bytes, compared_.table); });
    Compare();
    return true;
}

bool ComparePage::Stale() const {
    // For example, a comparison made at revision 3 is stale once an edit brings the document to
    // revision 4; with no picked file it is never stale.
    return !compared_.bytes.empty() && form_.Document().IsOpen() && compared_.revision != form_.Document().Revision();
}

void ComparePage::CompareAgainIfEdited() {
    if (!form_.Busy() && Stale()) Compare();
}

// The document's table is the walk of its bytes as they are now.
void ComparePage::Compare() {
    const ImageDocument& document = form_.Document();
    ImageComparison comparison;
    // Only the module part of the result is kept in compared_; the font, picture and outside parts
    // are turned into memo lines below and then dropped.
    form_.RunWhileBusy([&] {
        comparison = CompareWholeImages(document.Bytes(), document.Table(), compared_.bytes, compared_.table);
    });
    ++comparisonsMade_;
    // Recorded after the comparison, so Stale stays false until the document's revision moves
    // again.
    compared_.revision = document.Revision();
    compared_.diff = comparison.modules;
    const auto& modules = compared_.diff.modules;
    StringGrid3->setRowCount(static_cast<int>(modules.size()));
    for (int row = 0; row < static_cast<int>(modules.size()); ++row) {
        const ModuleDiff& m = modules[static_cast<std::size_t>(row)];
        QStringList fields;
        for (const std::string& f : m.fields) fields << QString::fromStdString(f);
        // The changed-byte count is shown only when the module exists in both images; an Added or
        // Removed row leaves that cell empty.
        const bool hasData = m.a && m.b;
        // A trailing " *" marks a module whose data could not be unpacked, so its first difference
        // is an offset in the stored bytes.
        const QString cells[7] = {QString::fromStdString(m.name),
                                  IndexCell(m.a),
                                  IndexCell(m.b),
                                  StatusText(m.status),
                                  hasData ? QString::number(m.dataBytesChanged) : QString(),
                                  OffsetCell(m.firstChange) + (m.unpacked ? "" : " *"),
                                  fields.join(", ")};
        for (int column = 0; column < 7; ++column) {
            // setItem hands each new item to the table, which frees the old one in that cell.
            auto* item = new QTableWidgetItem(cells[column]);
            item->setBackground(CompareStatusColour(m.status));
            StringGrid3->setItem(row, column, item);
        }
    }
    QStringList summary = SummaryLines(comparison);
    if (comparison.Same()) summary << "两个固件相同";
    Memo2->setPlainText(summary.join("\n"));
}

void ComparePage::StringGrid3DblClick(int row) {
    if (form_.Busy()) return;
    // The rows must describe the bytes read below.
    CompareAgainIfEdited();
    if (row < 0 || row >= static_cast<int>(compared_.diff.modules.size())) return;
    const ModuleDiff& m = compared_.diff.modules[static_cast<std::size_t>(row)];
    const ImageDocument& document = form_.Document();
    // A module without a first change, such as one whose status is Crc, has equal data; the memo
    // says so instead of showing bytes.
    if (!m.firstChange) {
        Memo2->setPlainText(QString::fromStdString(m.name) + ": " + StatusText(m.status) + ", 数据相同");
        return;
    }
    // Up to kExcerptBytes bytes from each image, starting at the first difference; a failure's
    // message goes to the memo in place of the bytes.
    const auto excerpt =
        FirstDifferingBytes(document.Bytes(), document.Table(), compared_.bytes, compared_.table, m, kExcerptBytes);
    if (!excerpt) {
        Memo2->setPlainText(QString::fromStdString(excerpt.error().message));
        return;
    }
    Memo2->setPlainText(QString::fromStdString(m.name) + " 首个不同字节 " + OffsetCell(excerpt->offset) +
                        (m.unpacked ? "" : " (压缩数据无法解压, 按存储字节比较)") + "\nA: " +
                        QString::fromStdString(HexBytes(excerpt->a)) + "\nB: " + QString::fromStdString(HexBytes(excerpt->b)));
}

}  // namespace zelmor
