#include "window/picture_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>


#include "common/bmp.h"
#include "common/file_io.h"
#include "common/timing_text.h"
#include "edit/front_texts.h"
#include "picture/picture_quality.h"
#include "picture/picture_room.h"
#include "picture/picture_size_advice.h"
#include "picture/tv_preview.h"
#include "window/form2.h"
#include "window/qt_conversions.h"

namespace zelmor {
namespace {

// Every picture the import takes: BMP, JPEG and PNG.
constexpr char kPictureFilter[] = "bmp,jpg,png|*.bmp;*.jpg;*.jpeg;*.png";

// The selector's item as the save stores it: -1 (stored as 0xFF) when no item is
// selected or the typed text names none.
int SelectedIndex(const QComboBox* box) {
    const int index = box->currentIndex();
    if (index >= 0 && box->itemText(index) == box->currentText()) return index;
    return box->findText(box->currentText());
}

QComboBox* MakeSelector(QWidget* page, const char* name, int x, int y) {
    auto* box = new QComboBox(page);
    box->setObjectName(name);
    box->setGeometry(x, y, 112, 21);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setEnabled(false);
    return box;
}

}  // namespace

PicturePage::PicturePage(TForm2& form) : form_(form) {
    setObjectName("TabSheet4");
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(1, 0, 347, 257);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* caption = new QLabel("画面预览", Panel1);
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(1, 1, 345, 254);
    Image3 = new QLabel(Panel1);
    Image3->setObjectName("Image3");
    Image3->setTextFormat(Qt::PlainText);
    Image3->setGeometry(1, 1, 345, 254);
    Image3->setScaledContents(true);

    const int x = 358;
    Label18 = TForm2::MakeLabel(this, "Label18", "画面大小:", x, 6);
    Label22 = TForm2::MakeLabel(this, "Label22", "最大可用空间 :", x, 24);
    for (QLabel* label : {Label18, Label22}) label->resize(200, label->height());
    TvAspect = new QCheckBox("电视比例", this);
    TvAspect->setObjectName("TvAspect");
    TvAspect->setGeometry(x + 128, 4, 76, 17);
    TvAspect->setToolTip("按电视的 4:3 显示比例看画面, 绿框为动作安全区 (90%), 红框为字幕安全区 (80%)");
    connect(TvAspect, &QCheckBox::clicked, this, [this] { TvAspectClick(); });
    TForm2::MakeLabel(this, "Label27", "图片请勿超过720x576;", x, 48);
    TForm2::MakeLabel(this, "Label21", "请把图片按下面宽和高修改好;", x, 66);
    TForm2::MakeLabel(this, "Label23", "然后再导入.", x, 84);

    TForm2::MakeLabel(this, "Label19", "替换画面宽度", x, 110);
    Edit16 = TForm2::MakeEdit(this, "Edit16", x + 80, 106, 64, 21);
    Edit16->setText("640");
    TForm2::MakeLabel(this, "Label20", "替换画面高度", x, 136);
    Edit15 = TForm2::MakeEdit(this, "Edit15", x + 80, 132, 64, 21);
    Edit15->setText("480");

    TForm2::MakeLabel(this, "Label25", "数据现行模式", x, 164);
    ComboBox2 = MakeSelector(this, "ComboBox2", x + 80, 160);
    for (const char* mode : kPictureModeNames) ComboBox2->addItem(QString::fromUtf8(mode));
    ComboBox2->setCurrentIndex(0);
    TForm2::MakeLabel(this, "Label24", "画面停留时间", x, 190);
    ComboBox1 = MakeSelector(this, "ComboBox1", x + 80, 186);
    ComboBox1->setMaxVisibleItems(16);

    Button9 = TForm2::MakeButton(this, "Button9", "导出画面", x, 214, 96, 25);
    Button10 = TForm2::MakeButton(this, "Button10", "导入画面", x + 100, 214, 96, 25);
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    // After an import: the quality reached and the bytes used of the room.
    PictureQuality = TForm2::MakeLabel(this, "PictureQuality", "", x, 242);
    PictureQuality->resize(220, PictureQuality->height());
    // A user's choice in a settings selector is an edit of the image to come.
    for (QComboBox* box : {ComboBox1, ComboBox2})
        connect(box, &QComboBox::activated, this, [this] { SettingsEdited(); });
}

void PicturePage::FormShow() {
    auto* digitsOnly = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
    Edit15->setValidator(digitsOnly);
    Edit16->setValidator(digitsOnly);
    ComboBox1->clear();
    for (int n = 0; n <= kLongestDwellSeconds; ++n) ComboBox1->addItem(QString::fromStdString(DwellText(n)));
    ComboBox1->setCurrentIndex(5);
}

PictureModule PicturePage::Picture() const {
    const ImageDocument& document = form_.Document();
    if (!document.IsOpen()) return {};
    const auto info = ReadPictureInfo(document.Bytes(), document.Table(), false);
    return info ? info->module : PictureModule{};
}

// The decoded picture in Image3, the size texts, the room figures, the proposed
// replacement size and the two selectors. A room in which no picture decodes clears
// Image3 and says so in the status panel rather than showing another image's picture.
void PicturePage::ShowPictureInfo() {
    const ImageDocument& document = form_.Document();
    if (form_.PageControl1->currentWidget() != this || !document.IsOpen() || !document.Table().Picture() || filled_)
        return;
    auto info = ReadPictureInfo(document.Bytes(), document.Table(), true);
    if (!info) return;
    ++fills_;
    filled_ = true;
    ShowBitmap(info->decoded ? std::move(info->decodedPicture) : PictureBitmap());
    ShowDecoderUnavailable(info->decoderUnavailable);
    ShowSettings();
    Edit16->setText(QString::number(info->proposed.width));
    Edit15->setText(QString::number(info->proposed.height));
    ShowPictureLine(*info, info->decoded);
    ShowFigures(*info);
}

// The status bar's line of the picture in the bytes: its size and the bytes it takes.
void PicturePage::ShowPictureLine(const PictureInfo& info, bool shown) {
    const PictureModule& picture = info.module;
    if (shown)
        form_.SetStatusPanel(1, QString::fromStdString(PictureShownText(picture.pictureWidth, picture.pictureHeight, picture.pictureSize)));
    else if (!info.decoderUnavailable.empty())
        form_.SetStatusPanel(1, QString::fromStdString(PictureUndecodableText(info.decoderUnavailable)));
    else
        form_.SetStatusPanel(1, QString::fromStdString(NoPictureShownText(picture.pictureSize)));
}

void PicturePage::ShowFigures(const PictureInfo& info) {
    Label18->setText(QString::fromStdString(PictureSizeLabel(info.module.pictureWidth, info.module.pictureHeight)));
    Label22->setText(QString::fromStdString(PictureRoomLabel(info.maxPictureSpace)));
    for (QLabel* label : {Label18, Label22}) label->adjustSize();
}

// The picture last imported is shown as the user picked it; otherwise the picture the
// bytes hold, decoded again.
void PicturePage::Refresh(bool redraw) {
    ShowSettings();
    if (!filled_) return;
    const ImageDocument& document = form_.Document();
    const PictureBitmap* imported = document.ImportedPicture();
    auto info = ReadPictureInfo(document.Bytes(), document.Table(), redraw && !imported);
    if (!info) {
        Clear();
        return;
    }
    if (redraw) {
        const bool decoded = info->decoded;
        ShowBitmap(imported ? *imported : (info->decoded ? std::move(info->decodedPicture) : PictureBitmap()));
        ShowDecoderUnavailable(info->decoderUnavailable);
        // A new picture in the bytes (a mod, an undo, a redo) is told as the page's filling tells it.
        ShowPictureLine(*info, imported != nullptr || decoded);
    }
    ShowFigures(*info);
}

void PicturePage::Forget() {
    filled_ = false;
    ComboBox1->setEnabled(false);
    ComboBox2->setEnabled(false);
}

void PicturePage::Clear() {
    ShowBitmap({});
    Label18->setText(QString::fromStdString(PictureSizeLabel(0, 0)));
    Label22->setText(QString::fromStdString(PictureRoomLabel(-1)));
}

void PicturePage::ShowBitmap(PictureBitmap picture) {
    PictureQuality->clear();
    shown_ = std::move(picture);
    ShowView();
}

void PicturePage::ShowView() {
    tv_ = {};
    tvNote_.clear();
    Image3->setToolTip(QString());
    if (TvAspect->isChecked() && ShowTvView()) return;
    Image3->setScaledContents(true);
    if (shown_.pixels.empty()) {
        Image3->clear();
        return;
    }
    Image3->setPixmap(QPixmap::fromImage(ToQImage(shown_)));
}

// What the receiver puts on the screen: the picture the bytes hold (also after an import,
// whose picked file the square view shows), at the TV's display aspect with the safe
// frames, fitted into the view without changing that aspect. A picture whose line count
// is no TV system's keeps square pixels, and the status panel says which it is.
bool PicturePage::ShowTvView() {
    const ImageDocument& document = form_.Document();
    if (!filled_ || !document.IsOpen()) return false;
    const auto info = ReadPictureInfo(document.Bytes(), document.Table(), true);
    if (!info || !info->decoded) return false;
    const PictureBitmap& picture = info->picture;
    const TvPreview preview = DrawTvPreview(picture, false);
    tv_ = DrawTvPreview(picture, true).picture;
    // The frames are drawn again at the view's size, so they stay two pixels wide however
    // far the picture is scaled.
    QImage view = ToQImage(preview.picture).scaled(Image3->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&view);
    for (const auto& [percent, colour] :
         {std::pair{kActionSafePercent, kActionSafeColour}, std::pair{kTitleSafePercent, kTitleSafeColour}}) {
        const SafeArea area = SafeAreaOf(view.width(), view.height(), percent);
        const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
        for (const QRect& line : {QRect(area.left, area.top, w, kSafeFrameLine),
                                  QRect(area.left, area.bottom - kSafeFrameLine + 1, w, kSafeFrameLine),
                                  QRect(area.left, area.top, kSafeFrameLine, h),
                                  QRect(area.right - kSafeFrameLine + 1, area.top, kSafeFrameLine, h)})
            painter.fillRect(line, QColor::fromRgb(colour));
    }
    painter.end();
    Image3->setScaledContents(false);
    Image3->setAlignment(Qt::AlignCenter);
    Image3->setPixmap(QPixmap::fromImage(view));
    // The status panel's width takes the square-pixel note without its list of line counts.
    Image3->setToolTip(QString::fromStdString(preview.note));
    tvNote_ = preview.display.system != TvSystem::None
                  ? QString::fromStdString(preview.note)
                  : QString::fromStdString(SquarePixelsText(picture.width, picture.height));
    form_.SetStatusPanel(1, tvNote_);
    return true;
}

// Turned off, the TV view's note leaves the status panel with it.
void PicturePage::TvAspectClick() {
    if (form_.Busy()) return;
    const QString note = tvNote_;
    ShowView();
    if (!TvAspect->isChecked() && !note.isEmpty() && form_.StatusPanelText(1) == note) form_.SetStatusPanel(1, QString());
}

// Without the decoder's library the preview names it where the picture would be.
void PicturePage::ShowDecoderUnavailable(const std::string& problem) {
    if (problem.empty()) return;
    Image3->setWordWrap(true);
    Image3->setAlignment(Qt::AlignCenter);
    Image3->setText(QString::fromStdString(PictureUndecodableText(problem, "\n")));
}

void PicturePage::ShowSettings() {
    const auto& settings = form_.Document().Settings();
    ComboBox1->setEnabled(settings.has_value());
    ComboBox2->setEnabled(settings.has_value());
    if (!settings) return;
    const auto select = [](QComboBox* box, int index, Shown& shown) {
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
        shown = {box->currentIndex(), box->currentText()};
    };
    select(ComboBox2, settings->mode, shownMode_);
    select(ComboBox1, settings->dwell, shownDwell_);
}

SettingsSelection PicturePage::Selection() const {
    const auto& settings = form_.Document().Settings();
    const auto take = [](const QComboBox* box, const Shown& shown, int kept) {
        return box->currentIndex() == shown.index && box->currentText() == shown.text ? kept : SelectedIndex(box);
    };
    return {take(ComboBox2, shownMode_, settings ? settings->mode : -1),
            take(ComboBox1, shownDwell_, settings ? settings->dwell : -1)};
}

void PicturePage::TakeSettings() {
    if (form_.Document().Settings()) (void)form_.Document().SelectSettings(Selection(), kSettingsLabel);
}

// The selector already shows the user's choice; the step goes back to what it showed before.
void PicturePage::SettingsEdited() {
    if (!form_.Document().IsOpen() || form_.Busy()) return;
    TakeSettings();
    form_.RefreshAfterEdit();
}

void PicturePage::Button9Click() { ExportPicture(); }

void PicturePage::Button10Click() { ImportPicture(); }

// Writes what Image3 shows (the decoded picture, or the imported file after a
// replacement) as a 24-bit uncompressed BMP at the path SaveDialog1 gives.
void PicturePage::ExportPicture() {
    if (form_.Busy() || !form_.Document().IsOpen() || !form_.Document().Table().Picture()) return;
    if (shown_.pixels.empty()) {
        form_.Dialogs().ShowMessage(kNoPictureToExportText);
        return;
    }
    const auto path = form_.Dialogs().SaveDialog1();
    if (!path) return;
    // The dialog may name the open image: the writer refuses it as it refuses any input.
    if (auto written = WriteFileAtomic(LocalPath(*path), EncodeBmp(shown_), form_.OutputOptions()); !written)
        form_.Dialogs().ShowMessage(QString::fromStdString(written.error().message));
}

// Replaces the boot picture with a BMP, JPEG or PNG file: the modules move to give the
// picture module its room, the picture is fitted into it off the window's thread, and
// the status panel tells the outcome and the time taken.
void PicturePage::ImportPicture() {
    if (form_.Busy()) return;
    ImageDocument& document = form_.Document();
    const bool hasPicture = document.IsOpen() && document.Table().Picture();
    const PictureDimensions size{SizeFieldNumber(Edit16->text().toStdString()), SizeFieldNumber(Edit15->text().toStdString())};
    // The page advises against pictures past 720x576; a larger size stays the user's choice.
    if (hasPicture && ExceedsAdvisedPictureSize(size)) {
        const QString text = QString::fromStdString(LargePictureQuestion(PictureSizeText(size), AdvisedPictureSizeText()));
        if (form_.Dialogs().AskQuestion({text, kImportAnyway, QString()}) != TForm2::Answer::Yes) return;
    }
    // A damaged chain is refused before a file is asked for, saying why.
    if (hasPicture)
        if (const Status importable = CheckPictureImportable(document.Table()); !importable) {
            form_.Dialogs().ShowMessage(QString::fromStdString(importable.error().message));
            return;
        }
    form_.OpenDialog1Filter = kPictureFilter;
    std::optional<QString> path;
    if (hasPicture) path = form_.Dialogs().OpenDialog1(form_.OpenDialog1Filter);
    form_.OpenDialog1Filter.clear();
    if (!path) return;

    const std::int64_t started = TickCountMs();
    const auto failed = [&] {
        form_.SetStatusPanel(1, QString::fromStdString(PictureNotReplacedText(TickCountMs() - started)));
    };
    auto file = ReadInputFile(LocalPath(*path), kMaxPictureFileBytes, kPictureLimitName);
    if (!file) {
        failed();
        form_.Dialogs().ShowMessage(QString::fromStdString(file.error().message));
        return;
    }
    Result<PictureImportOutcome> outcome;
    form_.RunWhileBusy([&] { outcome = document.ImportPicture(*file, size, kPictureImportLabel); });
    const std::int64_t took = TickCountMs() - started;
    Refresh(outcome && outcome->replaced);
    form_.RefreshAfterEdit();
    if (!outcome) {
        failed();
        form_.Dialogs().ShowMessage(QString::fromStdString(outcome.error().message));
        return;
    }
    if (!outcome->replaced) {
        failed();
        return;
    }
    form_.SetStatusPanel(1, QString::fromStdString(PictureReplacedText(took)));
    if (outcome->fit.qualityKnown) {
        PictureQuality->setText(QString::fromStdString(QualityText(outcome->fit.rgbPsnr, outcome->fit.bytes, outcome->budget)));
        PictureQuality->adjustSize();
    }
}

}  // namespace zelmor
