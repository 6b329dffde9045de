// The boot picture page: preview, sizes, the two settings selectors and the
// export and import buttons.
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include <limits>

#include "common/file_io.h"
#include "picture/picture_room.h"
#include "picture/picture_size_advice.h"
#include "window/form2.h"
#include "window/qt_conversions.h"
#include "common/timing_text.h"

namespace zelmor {
namespace {

constexpr int kPicturePage = 3;
constexpr char kPictureFilter[] = "bmp,jpg|*.bmp;*.jpg";

// The decimal number at the start of a size field, up to its first non-digit; an empty
// field reads 0, and a number past the 32-bit range reads as the largest (which no
// stream can carry).
std::int32_t LeadingNumber(const QString& text) {
    std::int64_t value = 0;
    for (const QChar c : text) {
        if (c < '0' || c > '9') break;
        value = std::min<std::int64_t>(value * 10 + (c.unicode() - '0'), std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

void TForm2::BuildPicturePage(QWidget* page) {
    Panel1 = new QFrame(page);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(1, 0, 347, 257);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* caption = new QLabel("画面预览", Panel1);
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(1, 1, 345, 254);
    Image3 = new QLabel(Panel1);
    Image3->setObjectName("Image3");
    Image3->setGeometry(1, 1, 345, 254);
    Image3->setScaledContents(true);

    const int x = 358;
    Label18 = MakeLabel(page, "Label18", "画面大小:", x, 6);
    Label22 = MakeLabel(page, "Label22", "最大可用空间 :", x, 24);
    for (QLabel* label : {Label18, Label22}) label->resize(200, label->height());
    MakeLabel(page, "Label27", "图片请勿超过720x576;", x, 48);
    MakeLabel(page, "Label21", "请把图片按下面宽和高修改好;", x, 66);
    MakeLabel(page, "Label23", "然后再导入.", x, 84);

    MakeLabel(page, "Label19", "替换画面宽度", x, 110);
    Edit16 = MakeEdit(page, "Edit16", x + 80, 106, 64, 21);
    Edit16->setText("640");
    MakeLabel(page, "Label20", "替换画面高度", x, 136);
    Edit15 = MakeEdit(page, "Edit15", x + 80, 132, 64, 21);
    Edit15->setText("480");

    MakeLabel(page, "Label25", "数据现行模式", x, 164);
    ComboBox2 = new QComboBox(page);
    ComboBox2->setObjectName("ComboBox2");
    ComboBox2->setGeometry(x + 80, 160, 112, 21);
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->addItems({"标准模式", "测码模式"});
    ComboBox2->setCurrentIndex(0);
    ComboBox2->setEnabled(false);
    MakeLabel(page, "Label24", "画面停留时间", x, 190);
    ComboBox1 = new QComboBox(page);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setGeometry(x + 80, 186, 112, 21);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMaxVisibleItems(16);
    ComboBox1->setEnabled(false);

    Button9 = MakeButton(page, "Button9", "导出画面", x, 222, 96, 25);
    Button10 = MakeButton(page, "Button10", "导入画面", x + 100, 222, 96, 25);
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
}

// A page change made by the user. Turning to the picture page fills it once per
// opened image (ShowPictureInfo).
void TForm2::PageControl1Change(int index) {
    if (busy_) return;
    if (index == PageControl1->indexOf(TabSheet4)) ShowPictureInfo();
}

// Fills the picture page from the open image, once per opened image: the decoded
// picture in Image3, the size texts, the room figures, the proposed replacement size and
// the two selectors. A room in which no picture decodes clears Image3 and says so in
// the status panel rather than showing another image's picture.
void TForm2::ShowPictureInfo() {
    if (PageControl1->currentIndex() != kPicturePage || !imageOpen_ || !table_.picture || pictureShown_) return;
    auto info = ReadPictureInfo(image_.bytes, table_, true);
    if (!info) return;
    ++pictureFills_;
    picture_ = info->module;
    ShowPictureBitmap(info->decoded ? std::move(info->bitmap) : std::vector<std::uint8_t>());
    pictureShown_ = true;
    picture_.pictureShown = true;
    if (info->mode && info->dwell) {
        ComboBox2->setCurrentIndex(*info->mode < ComboBox2->count() ? *info->mode : -1);
        ComboBox2->setEnabled(true);
        ComboBox1->setEnabled(true);
        ComboBox1->setCurrentIndex(*info->dwell < ComboBox1->count() ? *info->dwell : -1);
    }
    Edit16->setText(QString::number(info->proposed.width));
    Edit15->setText(QString::number(info->proposed.height));
    const QString size = QString::number(picture_.pictureWidth) + "x" + QString::number(picture_.pictureHeight);
    if (info->decoded) {
        SetStatusPanel(1, "画面像素: " + size + ", 占用空间: " + QString::number(picture_.pictureSize) + " 字节");
    } else {
        SetStatusPanel(1, "画面模块中没有可显示的画面, 占用空间: " + QString::number(picture_.pictureSize) + " 字节");
    }
    Label18->setText("画面大小: " + size);
    Label22->setText("最大可用空间 : " + QString::number(info->maxPictureSpace) + " 字节");
    for (QLabel* label : {Label18, Label22}) label->adjustSize();
}

void TForm2::RefreshPicturePage(bool redraw) {
    if (!pictureShown_) return;
    auto info = ReadPictureInfo(image_.bytes, table_, redraw);
    if (!info) {
        Label18->setText("画面大小:");
        Label22->setText("最大可用空间 :");
        if (redraw) ShowPictureBitmap({});
        return;
    }
    if (redraw) ShowPictureBitmap(info->decoded ? std::move(info->bitmap) : std::vector<std::uint8_t>());
    picture_.pictureSize = info->module.pictureSize;
    picture_.pictureWidth = info->module.pictureWidth;
    picture_.pictureHeight = info->module.pictureHeight;
    Label18->setText("画面大小: " + QString::number(info->module.pictureWidth) + "x" +
                     QString::number(info->module.pictureHeight));
    Label22->setText("最大可用空间 : " + QString::number(info->maxPictureSpace) + " 字节");
    for (QLabel* label : {Label18, Label22}) label->adjustSize();
}

void TForm2::ShowPictureBitmap(std::vector<std::uint8_t> bitmap) {
    shownPicture_ = std::move(bitmap);
    QImage picture;
    if (shownPicture_.empty() ||
        !picture.loadFromData(shownPicture_.data(), static_cast<int>(shownPicture_.size()), "BMP")) {
        shownPicture_.clear();
        Image3->clear();
        return;
    }
    Image3->setPixmap(QPixmap::fromImage(picture));
}

void TForm2::Button9Click() { ExportPicture(); }

void TForm2::Button10Click() { ImportPicture(); }

// Writes what Image3 shows (the decoded picture, or the imported file after a
// replacement) as a 24-bit uncompressed BMP at the path SaveDialog1 gives.
void TForm2::ExportPicture() {
    if (busy_ || !imageOpen_ || !table_.picture) return;
    if (shownPicture_.empty()) {
        showMessage("没有可导出的画面");
        return;
    }
    const auto path = runSaveDialog1();
    if (!path) return;
    // The dialog may name the open image: the writer refuses it as it refuses any input.
    if (auto written = WriteFileAtomic(LocalPath(*path), shownPicture_, OutputOptions()); !written)
        showMessage(QString::fromStdString(written.error().message));
}

// Replaces the boot picture with a BMP or JPEG file: the modules move to give the
// picture module its room, the picture is fitted into it off the window's thread, and
// the status panel tells the outcome and the time taken.
void TForm2::ImportPicture() {
    if (busy_) return;
    const PictureDimensions size{LeadingNumber(Edit16->text()), LeadingNumber(Edit15->text())};
    // The page advises against pictures past 720x576; a larger size stays the user's choice.
    if (imageOpen_ && table_.picture && ExceedsAdvisedPictureSize(size)) {
        const QString text = "替换画面的宽和高 " + QString::fromStdString(PictureSizeText(size)) + " 超过了 " +
                             QString::fromStdString(AdvisedPictureSizeText()) + ",接收机可能无法完整显示。\n仍然导入吗?";
        if (askQuestion({text, "仍然导入", QString()}) != Answer::Yes) return;
    }
    OpenDialog1Filter = kPictureFilter;
    std::optional<QString> path;
    if (imageOpen_ && table_.picture) path = runOpenDialog1();
    OpenDialog1Filter.clear();
    if (!path) return;

    UndoState before = CaptureState();
    picture_.pictureWidth = size.width;
    picture_.pictureHeight = size.height;
    const std::int64_t started = TickCountMs();
    const auto failed = [&] {
        SetStatusPanel(1, "画面替换失败,耗时 : " + QString::fromStdString(SecondsText(TickCountMs() - started)) + " 秒");
    };
    auto file = ReadInputFile(LocalPath(*path), kMaxPictureFileBytes, kPictureLimitName);
    if (!file) {
        failed();
        showMessage(QString::fromStdString(file.error().message));
        return;
    }
    Result<PictureImportOutcome> outcome;
    std::vector<std::uint8_t> shown;  // the picked file as decoded for the import: what Image3 shows
    RunWhileBusy([&] { outcome = ImportPictureChecked(image_.bytes, state_, *file, size, &shown); });
    const QString seconds = QString::fromStdString(SecondsText(TickCountMs() - started));
    if (outcome && outcome->replaced) ShowPictureBitmap(std::move(shown));
    RecordEdit("导入画面", std::move(before));
    RefreshAfterEdit();
    if (!outcome) {
        failed();
        showMessage(QString::fromStdString(outcome.error().message));
        return;
    }
    if (!outcome->replaced) {
        failed();
        return;
    }
    SetStatusPanel(1, "画面替换完成,耗时 : " + seconds + " 秒");
}

}  // namespace zelmor
