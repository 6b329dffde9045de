// The boot picture page in the window: filling it once per image, export, import with
// the module moves, and the round trip through the save, on the offscreen platform with
// a temporary HOME whose Desktop folder receives the saved image.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QTabWidget>

#include <cstdlib>

#include "common/bytes.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_image_builder.h"
#include "fixtures/temp_dir.h"
#include "picture/picture_input.h"
#include "picture/picture_module.h"
#include "picture/tv_preview.h"
#include "window/form2.h"
#include "window/qt_conversions.h"
#include "window/test_application.h"
#include "window/window_fixture.h"
#include "test_folders.h"

namespace zelmor {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

class PicturePageTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        std::filesystem::create_directories(files);
    }

    void OpenByButton(const std::filesystem::path& path) {
        chosen.push_back(Q(path));
        form->OpenFileClick();
    }
    void Import(const std::filesystem::path& picture, const char* width, const char* height) {
        form->TabSheet4->Edit16->setText(width);
        form->TabSheet4->Edit15->setText(height);
        chosen.push_back(Q(picture));
        form->TabSheet4->Button10Click();
    }
};

testing::Rgb Pattern(std::int32_t x, std::int32_t y) {
    return testing::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(255 - y), 60};
}

std::vector<std::uint8_t> Bmp(std::int32_t width, std::int32_t height) { return testing::MakeBmpFile(width, height, Pattern); }

// Pixels of `image` (as Qt reads a file) that differ from `picture`; -1 for another size.
int Differences(const QImage& image, const PictureBitmap& picture) {
    if (image.width() != picture.width || image.height() != picture.height) return -1;
    int differences = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) differences += (image.pixel(x, y) & 0xFFFFFFu) != picture.At(x, y);
    return differences;
}

TEST_F(PicturePageTest, ThePageIsFilledOncePerOpenedImage) {
    testing::PictureImageSpec spec;
    spec.stream = testing::SmallPictureStream(64, 48);
    OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
    // Opened while the picture page is in front: not filled until the user turns to it.
    EXPECT_EQ(form->TabSheet4->PictureFills(), 0);

    TurnToPicturePage();
    EXPECT_EQ(form->TabSheet4->PictureFills(), 1);
    EXPECT_TRUE(form->TabSheet4->PictureShown());
    const std::int32_t space = 0x2000 - 128 + 256 + 128;
    EXPECT_EQ(form->TabSheet4->Picture().pictureWidth, 64);
    EXPECT_EQ(form->TabSheet4->Picture().pictureHeight, 48);
    EXPECT_EQ(form->StatusPanelText(1),
              "画面像素: 64x48, 占用空间: " + QString::number(spec.stream.size()) + " 字节");
    EXPECT_EQ(form->TabSheet4->Label18->text(), "画面大小: 64x48");
    EXPECT_EQ(form->TabSheet4->Label22->text(), "最大可用空间 : " + QString::number(space) + " 字节");
    EXPECT_EQ(form->TabSheet4->Edit16->text(), "352");
    EXPECT_EQ(form->TabSheet4->Edit15->text(), "288");
    EXPECT_EQ(form->TabSheet4->ComboBox2->currentIndex(), 1);
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 9);
    EXPECT_TRUE(form->TabSheet4->ComboBox2->isEnabled());
    EXPECT_TRUE(form->TabSheet4->ComboBox1->isEnabled());
    ASSERT_FALSE(form->TabSheet4->Image3->pixmap().isNull());
    EXPECT_EQ(form->TabSheet4->Image3->pixmap().size(), QSize(64, 48));
    EXPECT_EQ(form->TabSheet4->Image3->size(), QSize(345, 254));
    EXPECT_TRUE(form->TabSheet4->Image3->hasScaledContents());

    TurnToPicturePage();
    EXPECT_EQ(form->TabSheet4->PictureFills(), 1);

    // A second image with a larger room proposes 720 x 576 and is filled again.
    spec.pictureRoom = 0x8000;
    spec.mode = 0;
    spec.dwell = 255;
    OpenByButton(Write("big.bin", testing::BuildPictureImage(spec)));
    EXPECT_FALSE(form->TabSheet4->PictureShown());
    TurnToPicturePage();
    EXPECT_EQ(form->TabSheet4->PictureFills(), 2);
    EXPECT_EQ(form->TabSheet4->Edit16->text(), "720");
    EXPECT_EQ(form->TabSheet4->Edit15->text(), "576");
    EXPECT_EQ(form->TabSheet4->ComboBox2->currentIndex(), 0);
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 255);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PicturePageTest, ARoomWithoutAPictureIsToldNotShown) {
    testing::PictureImageSpec spec;
    spec.stream = testing::SmallPictureStream(64, 48);
    OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
    TurnToPicturePage();
    ASSERT_FALSE(form->TabSheet4->ShownPicture().pixels.empty());

    spec.stream = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x13};
    spec.stream.resize(500, 0x00);
    OpenByButton(Write("blank.bin", testing::BuildPictureImage(spec)));
    TurnToPicturePage();
    EXPECT_EQ(form->StatusPanelText(1), "画面模块中没有可显示的画面, 占用空间: 500 字节");
    EXPECT_TRUE(form->TabSheet4->ShownPicture().pixels.empty());
    EXPECT_TRUE(form->TabSheet4->Image3->pixmap().isNull());
    // Nothing to export: told, and no dialog.
    savePath = Q(files / "x.bmp");
    form->TabSheet4->Button9Click();
    EXPECT_EQ(saveDialogs, 0);
    EXPECT_EQ(messages, std::vector<QString>{"没有可导出的画面"});
}

TEST_F(PicturePageTest, ExportWritesTheShownPictureAsABitmap) {
    testing::PictureImageSpec spec;
    spec.stream = testing::SmallPictureStream(64, 48);
    OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
    TurnToPicturePage();
    form->TabSheet4->Button9Click();  // cancelled
    EXPECT_EQ(saveDialogs, 1);
    savePath = Q(files / "picture.bmp");
    form->TabSheet4->Button9Click();
    const auto written = ReadFileBytes(files / "picture.bmp");
    EXPECT_EQ(Differences(QImage(Q(files / "picture.bmp"), "BMP"), form->TabSheet4->ShownPicture()), 0);
    ASSERT_EQ(written.size(), 54u + 3 * 64 * 48);
    EXPECT_EQ(*ReadLE16(written, 28), 24);  // bits per pixel
    EXPECT_EQ(*ReadLE32(written, 30), 0u);  // uncompressed
}

// The decoder pads a picture 72 wide to 80: the figures, the view and the export give the
// decoded picture at the decoder's width, as the receiver's decoder gives it.
TEST_F(PicturePageTest, APictureNotSixteenWideIsShownAndExportedAtTheDecodersWidth) {
    testing::PictureImageSpec spec;
    spec.stream = testing::SmallPictureStream(72, 40);
    OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
    TurnToPicturePage();
    EXPECT_EQ(form->TabSheet4->Label18->text(), "画面大小: 80x40");
    EXPECT_EQ(form->StatusPanelText(1), "画面像素: 80x40, 占用空间: " + QString::number(spec.stream.size()) + " 字节");
    EXPECT_EQ(form->TabSheet4->ShownPicture().width, 80);
    EXPECT_EQ(form->TabSheet4->Image3->pixmap().size(), QSize(80, 40));
    savePath = Q(files / "picture.bmp");
    form->TabSheet4->Button9Click();
    const QImage written(Q(files / "picture.bmp"), "BMP");
    EXPECT_EQ(written.size(), QSize(80, 40));
    EXPECT_EQ(Differences(written, form->TabSheet4->ShownPicture()), 0);
    EXPECT_TRUE(messages.empty());
}

// The save dialog may name the open image, by its name or a link to it: the export is
// refused with a message and the image stays as it was.
TEST_F(PicturePageTest, ExportNeverReplacesTheOpenImage) {
    testing::PictureImageSpec spec;
    spec.stream = testing::SmallPictureStream(64, 48);
    const std::vector<std::uint8_t> image = testing::BuildPictureImage(spec);
    const auto opened = Write("fw.bin", image);
    std::filesystem::create_symlink(opened, files / "link.bmp");
    OpenByButton(opened);
    TurnToPicturePage();
    for (const auto& target : {opened, files / "link.bmp"}) {
        messages.clear();
        savePath = Q(target);
        form->TabSheet4->Button9Click();
        ASSERT_EQ(messages.size(), 1u) << target;
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8("输出文件不能是输入文件"))) << messages[0].toStdString();
        EXPECT_EQ(ReadFileBytes(opened), image);
    }
}

TEST_F(PicturePageTest, ImportSetsTheFilterBackAndReportsTheOutcome) {
    testing::PictureImageSpec spec;
    spec.bootZeros = 300;
    spec.nextFree = 929;
    spec.pictureRoom = 0x8000;
    const auto image = testing::BuildPictureImage(spec);
    OpenByButton(Write("fw.bin", image));
    TurnToPicturePage();
    filtersSeen.clear();

    form->TabSheet4->Button10Click();  // cancelled
    EXPECT_EQ(filtersSeen, std::vector<QString>{"bmp,jpg,png|*.bmp;*.jpg;*.jpeg;*.png"});
    EXPECT_TRUE(form->OpenDialog1Filter.isEmpty());

    const auto bmp = Bmp(80, 60);
    Import(Write("in.bmp", bmp), "96", "64");
    EXPECT_TRUE(form->OpenDialog1Filter.isEmpty());
    EXPECT_TRUE(form->StatusPanelText(1).startsWith("画面替换完成,耗时 : ")) << form->StatusPanelText(1).toStdString();
    EXPECT_TRUE(form->StatusPanelText(1).endsWith(" 秒"));
    EXPECT_EQ(form->TabSheet4->ShownPicture(), testing::MakeTestBitmap(80, 60, Pattern));  // Image3 shows the picked file
    EXPECT_EQ(form->TabSheet4->Image3->pixmap().size(), QSize(80, 60));
    EXPECT_EQ(form->TabSheet4->Picture().pictureWidth, 96);
    const ModuleEntry& p = form->Table().modules[2];
    EXPECT_EQ(p.start, form->Table().modules[1].start + 0x400);
    EXPECT_EQ(p.nextOffset, 0x8000 + 256 + 896);
    const auto bytes = form->Image()->bytes;
    const std::uint32_t length = *ReadBE32(bytes, p.start + 4);
    const auto decoded = testing::DecodeWithLibavcodec(ByteView(bytes).subspan(p.start + 128, length - 112));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 96);
    // The page's figures are those of the edited bytes, not of the open.
    EXPECT_EQ(form->TabSheet4->Label18->text(), "画面大小: 96x64");
    EXPECT_EQ(form->TabSheet4->Label22->text(), "最大可用空间 : " + QString::number(MaxPictureSpace(bytes, form->Table())) + " 字节");
    // The quality reached and the bytes used of the room: "画质 36.9 dB, 29675 / 29696 字节".
    const QString quality = form->TabSheet4->PictureQuality->text();
    const QString used = QString::number(length - 112) + " / " + QString::number(p.nextOffset - 128) + " 字节";
    EXPECT_TRUE(QRegularExpression("^画质 \\d+\\.\\d dB, " + used + "$").match(quality).hasMatch())
        << quality.toStdString();
    // The whole line is on the page, below the buttons.
    const QLabel* line = form->TabSheet4->PictureQuality;
    EXPECT_TRUE(form->TabSheet4->rect().contains(line->geometry())) << line->geometry().bottom() << " " << form->TabSheet4->height();
    EXPECT_GE(line->height(), line->sizeHint().height());
    EXPECT_FALSE(line->geometry().intersects(form->TabSheet4->Button10->geometry()));

    // A JPEG: Image3, and so the export, show the imported picture.
    const auto jpeg = testing::MakeJpegFile(40, 30, [](std::int32_t x, std::int32_t y) {
        return testing::Rgb{static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8), 128};
    });
    Import(Write("in.jpg", jpeg), "64", "48");
    EXPECT_TRUE(form->StatusPanelText(1).startsWith("画面替换完成,耗时 : "));
    EXPECT_EQ(form->TabSheet4->ShownPicture(), *DecodePictureFile(jpeg));
    EXPECT_EQ(form->TabSheet4->Image3->pixmap().size(), QSize(40, 30));
    EXPECT_TRUE(messages.empty());
}

// The file dialog offers every picture the import takes, PNG too, and a PNG picked
// there replaces the picture as the command line's import does.
TEST_F(PicturePageTest, TheDialogOffersBmpJpegAndPng) {
    testing::PictureImageSpec spec;
    spec.pictureRoom = 0x8000;
    OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
    TurnToPicturePage();
    filtersSeen.clear();
    form->TabSheet4->Button10Click();  // cancelled
    ASSERT_EQ(filtersSeen.size(), 1u);
    // The patterns the Qt dialog gets, as it matches file names against them.
    const QString offered = QtFileFilter(filtersSeen[0]);
    const QString patterns = offered.mid(offered.indexOf('(') + 1).chopped(1);
    for (const char* name : {"a.bmp", "b.jpg", "c.jpeg", "d.png"})
        EXPECT_TRUE(QDir::match(patterns, name)) << name << " in " << offered.toStdString();
    EXPECT_FALSE(QDir::match(patterns, "e.txt"));

    const auto png = testing::MakePng(40, 30, [](std::int32_t x, std::int32_t y) {
        return testing::Rgb{static_cast<std::uint8_t>(x * 6), 30, static_cast<std::uint8_t>(y * 8)};
    });
    ASSERT_FALSE(png.empty());
    Import(Write("in.png", png), "64", "48");
    EXPECT_TRUE(form->StatusPanelText(1).startsWith("画面替换完成,耗时 : ")) << form->StatusPanelText(1).toStdString();
    EXPECT_EQ(form->TabSheet4->Image3->pixmap().size(), QSize(40, 30));
    EXPECT_EQ(form->TabSheet4->Label18->text(), "画面大小: 64x48");
    EXPECT_TRUE(messages.empty());
}

// Without the decoder's library the page names the library that could not be loaded,
// where the picture would be and in the status text, instead of showing nothing. The
// window runs in its own process (picture_page_probe) with a broken copy of the library
// first on the loader's path.
TEST_F(PicturePageTest, ALibraryTheDecoderCannotLoadIsNamed) {
    testing::PictureImageSpec spec;
    spec.stream = testing::SmallPictureStream(64, 48);
    const auto image = Write("fw.bin", testing::BuildPictureImage(spec));
    const auto probe = [&](const std::string& libraries) {
        std::string out;
        const std::string command = (libraries.empty() ? "" : "LD_LIBRARY_PATH=" + testing::ShellQuote(libraries) + " ") +
                                    testing::ShellQuote(std::string(ZELMOR_BINARY_DIR) + "/tests/picture_page_probe") + " " +
                                    testing::ShellQuote(image.string()) + " 2>&1";
        EXPECT_EQ(testing::RunCommand(command, &out), 0) << out;
        return out;
    };
    const std::string shown = probe("");
    EXPECT_NE(shown.find("status: 画面像素: 64x48"), std::string::npos) << shown;
    for (const std::string soname : {ZELMOR_AVCODEC_SONAME, ZELMOR_AVUTIL_SONAME}) {
        SCOPED_TRACE(soname);
        const auto broken = home.path() / ("broken-" + soname);
        std::filesystem::create_directories(broken);
        const std::string text = "not a shared library\n";
        WriteFileBytes(broken / soname, std::vector<std::uint8_t>(text.begin(), text.end()));
        const std::string out = probe(broken.string());
        EXPECT_NE(out.find("status: 画面无法解码: 无法载入共享库 " + soname), std::string::npos) << out;
        EXPECT_NE(out.find("preview: 画面无法解码:\n无法载入共享库 " + soname), std::string::npos) << out;
    }
}

// A module import into the picture module changes what the page shows: the picture is
// decoded again from the new bytes and the figures follow; an undo puts both back.
TEST_F(PicturePageTest, AnImportIntoThePictureModuleRedrawsThePage) {
    testing::PictureImageSpec spec;
    spec.stream = testing::SmallPictureStream(64, 48);
    OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
    TurnToPicturePage();
    ASSERT_EQ(form->TabSheet4->Label18->text(), "画面大小: 64x48");
    const QString roomText = form->TabSheet4->Label22->text();
    const auto other = testing::SmallPictureStream(32, 16);
    form->SelectGridRow(spec.pictureIndex + 1);
    chosen.push_back(Q(Write("other.m1v", other)));
    form->SetDateClick();
    ASSERT_EQ(messages.back(), "已导入到:" + QString::fromStdString(ModuleNameText(form->Table().modules[2])));
    EXPECT_EQ(form->TabSheet4->Label18->text(), "画面大小: 32x16");
    EXPECT_EQ(form->TabSheet4->Label22->text(), roomText);  // the room is the slot's, whatever fills it
    EXPECT_EQ(form->TabSheet4->Image3->pixmap().size(), QSize(32, 16));
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(form->TabSheet4->Label18->text(), "画面大小: 64x48");
    EXPECT_EQ(form->TabSheet4->Image3->pixmap().size(), QSize(64, 48));
}

// A safe area's edge as a TV's overscan is measured: (100 - percent) / 2 % of the side,
// rounded half up.
int SafeMargin(int side, int percent) { return (side * (100 - percent) + 100) / 200; }

// 电视比例 shows the picture the bytes hold at the TV's 4:3 display size, the action-safe
// frame (green) and the title-safe frame (red) over it, fitted into the view without
// changing that aspect; a picture of another line count keeps square pixels and says so.
// After an edit and its undo the view is drawn from the bytes as they are then.
TEST_F(PicturePageTest, TvAspectShowsTheDisplaySizeWithTheSafeFrames) {
    const struct {
        int width, height, shownWidth;
        const char* note;
    } cases[] = {{720, 576, 768, "电视比例 4:3 (PAL): 720x576 显示为 768x576"},
                 {352, 240, 320, "电视比例 4:3 (NTSC): 352x240 显示为 320x240"},
                 {64, 48, 64, "画面 64x48 不是电视制式的行数"}};
    PicturePage& page = *form->TabSheet4;
    testing::PictureImageSpec spec;
    spec.pictureRoom = 0x40000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        spec.stream = testing::SmallPictureStream(c.width, c.height);
        OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
        TurnToPicturePage();
        page.TvAspect->click();
        const PictureBitmap& tv = page.TvPicture();
        ASSERT_EQ(tv.width, c.shownWidth);
        ASSERT_EQ(tv.height, c.height);
        const int w = tv.width, h = tv.height;
        for (const auto& [percent, colour] : {std::pair{90, 0x00FF00u}, {80, 0xFF0000u}}) {
            const int x = SafeMargin(w, percent), y = SafeMargin(h, percent);
            for (const auto& [px, py] : {std::pair{x, h / 2}, {x + 1, h / 2}, {w - 1 - x, h / 2}, {w / 2, y}, {w / 2, h - 1 - y}})
                EXPECT_EQ(tv.At(px, py), colour) << percent << "%: " << px << "," << py;
            EXPECT_NE(tv.At(x - 1, h / 2), colour) << percent;
        }
        // Fitted into the view at the display's aspect.
        const QSize shown = page.Image3->pixmap().size();
        EXPECT_LE(shown.width(), page.Image3->width());
        EXPECT_LE(shown.height(), page.Image3->height());
        EXPECT_LE(std::abs(shown.width() * h - shown.height() * w), w) << shown.width() << "x" << shown.height();
        EXPECT_FALSE(page.Image3->hasScaledContents());
        EXPECT_TRUE(form->StatusPanelText(1).startsWith(QString::fromUtf8(c.note))) << form->StatusPanelText(1).toStdString();

        page.TvAspect->click();  // off: the picture with square pixels, stretched as before
        EXPECT_TRUE(page.TvPicture().pixels.empty());
        EXPECT_TRUE(page.Image3->hasScaledContents());
        EXPECT_EQ(page.Image3->pixmap().size().height(), c.height);
        EXPECT_TRUE(form->StatusPanelText(1).isEmpty());
    }

    // A picture module of another size, imported and undone, with the view on.
    page.TvAspect->click();
    form->SelectGridRow(spec.pictureIndex + 1);
    chosen.push_back(Q(Write("pal.m1v", testing::SmallPictureStream(352, 288))));
    form->SetDateClick();
    EXPECT_EQ(page.TvPicture().width, 384);
    EXPECT_EQ(page.TvPicture().height, 288);
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(page.TvPicture().width, 64);
    EXPECT_EQ(page.TvPicture().height, 48);
    EXPECT_FALSE(page.Image3->pixmap().isNull());
}

TEST_F(PicturePageTest, FailuresEndWithTheFailureTextAndAMessage) {
    testing::PictureImageSpec spec;
    spec.bootZeros = 0;
    spec.pictureRoom = 128 + 200;  // no 352 x 288 stream fits in 200 bytes
    spec.stream.assign(150, 0x44);
    OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
    TurnToPicturePage();
    const auto before = form->Image()->bytes;
    const auto picture = Write("in.bmp", Bmp(80, 60));

    Import(picture, "352", "288");
    EXPECT_TRUE(form->StatusPanelText(1).startsWith("画面替换失败,耗时 : ")) << form->StatusPanelText(1).toStdString();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->Image()->bytes, before);  // nothing to move and nothing fitted

    const struct {
        const char* width;
        const char* height;
        std::filesystem::path file;
    } refused[] = {{"", "288", picture}, {"353", "288", picture}, {"4096", "64", picture},
                   {"64", "48", Write("junk.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0})},
                   {"64", "48", files / "missing.bmp"}};
    for (const auto& r : refused) {
        form->StatusPanel1->clear();
        messages.clear();
        Import(r.file, r.width, r.height);
        EXPECT_TRUE(form->StatusPanelText(1).startsWith("画面替换失败,耗时 : ")) << r.width << " " << r.file;
        EXPECT_EQ(messages.size(), 1u) << r.width << " " << r.file;
        EXPECT_EQ(form->Image()->bytes, before);
        EXPECT_TRUE(form->OpenDialog1Filter.isEmpty());
    }
    EXPECT_FALSE(form->Busy());
}

// A refused file moves no module, records no undo step and keeps the sizes shown; the next
// step and its undo show the image's own size, not the one typed for the refused file.
TEST_F(PicturePageTest, ARefusedImportChangesNothingNotEvenTheSize) {
    testing::PictureImageSpec spec;
    spec.bootZeros = 600;
    spec.nextFree = 2000;
    OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
    TurnToPicturePage();
    const auto opened = form->Image()->bytes;
    const QString shownSize = form->TabSheet4->Label18->text();
    ASSERT_EQ(form->TabSheet4->Picture().pictureWidth, 64);

    const struct {
        std::filesystem::path file;
        const char* width;
        const char* height;
    } refused[] = {{Write("junk.gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0}), "352", "288"},
                   {files / "missing.bmp", "352", "288"},
                   {Write("in.bmp", Bmp(80, 60)), "353", "288"}};
    for (const auto& [file, width, height] : refused) {
        messages.clear();
        Import(file, width, height);
        EXPECT_EQ(messages.size(), 1u) << file;
        EXPECT_EQ(form->Image()->bytes, opened) << file;
        EXPECT_EQ(form->UndoSteps(), 0) << file;
        EXPECT_FALSE(form->HasUnsavedEdits()) << file;
        EXPECT_EQ(form->TabSheet4->Picture().pictureWidth, 64) << file;
        EXPECT_EQ(form->TabSheet4->Label18->text(), shownSize) << file;
    }
    form->TabSheet4->ComboBox1->setCurrentIndex(20);
    emit form->TabSheet4->ComboBox1->activated(20);
    ASSERT_TRUE(form->Undo());
    EXPECT_EQ(form->TabSheet4->Picture().pictureWidth, 64);
    EXPECT_EQ(form->TabSheet4->Picture().pictureHeight, 48);
    EXPECT_EQ(form->TabSheet4->Label18->text(), shownSize);
}

TEST_F(PicturePageTest, WithoutAPictureModuleNothingHappens) {
    testing::PictureImageSpec spec;
    OpenByButton(Write("fw.bin", testing::BuildPictureImage(spec)));
    // The same image with its picture module's id changed.
    auto bytes = form->Image()->bytes;
    bytes[static_cast<std::size_t>(form->Table().modules[2].start)] = 0x7E;
    OpenByButton(Write("nopicture.bin", bytes));
    ASSERT_FALSE(form->Table().Picture().has_value());
    TurnToPicturePage();
    EXPECT_EQ(form->TabSheet4->PictureFills(), 0);
    filtersSeen.clear();
    form->TabSheet4->Button10Click();
    EXPECT_TRUE(filtersSeen.empty());
    EXPECT_TRUE(form->OpenDialog1Filter.isEmpty());
    form->TabSheet4->Button9Click();
    EXPECT_EQ(saveDialogs, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(form->StatusPanelText(1).isEmpty());
}

// The sample image: import a picture, save, reopen the saved copy; the page decodes the
// new picture at the new size and every module's CRC is verified.
TEST_F(PicturePageTest, RoundTripThroughTheSaveOnTheSampleImage) {
    const std::filesystem::path generator = std::filesystem::path(ZELMOR_BINARY_DIR) / "make_sample_image";
    if (!std::filesystem::exists(generator)) GTEST_SKIP() << "make_sample_image not built";
    const std::filesystem::path sample = files / "sample.bin";
    ASSERT_EQ(testing::RunCommand(testing::ShellQuote(generator.string()) + " " + testing::ShellQuote(sample.string()),
                                  nullptr),
              0);
    OpenByButton(sample);
    TurnToPicturePage();
    ASSERT_EQ(form->TabSheet4->Picture().pictureWidth, 720);
    ASSERT_EQ(form->TabSheet4->Picture().pictureHeight, 576);
    const ModuleTable opened = form->Table();

    Import(Write("in.bmp", Bmp(200, 150)), "352", "288");
    ASSERT_TRUE(form->StatusPanelText(1).startsWith("画面替换完成,耗时 : ")) << form->StatusPanelText(1).toStdString();
    // The sample offers a zero run before module 1 and a next module with free room.
    EXPECT_LT(form->Table().modules[1].start, opened.modules[1].start);
    EXPECT_GT(form->Table().modules[3].start, opened.modules[3].start);
    form->TabSheet4->ComboBox1->setCurrentIndex(12);
    form->SaveDateClick();
    ASSERT_EQ(messages, std::vector<QString>{"文件已修改保存在桌面上!"});

    OpenByButton(desktop / "sample已修改.bin");
    ASSERT_NE(form->Image(), nullptr);
    TurnToPicturePage();
    EXPECT_EQ(form->TabSheet4->Picture().pictureWidth, 352);
    EXPECT_EQ(form->TabSheet4->Picture().pictureHeight, 288);
    EXPECT_EQ(form->TabSheet4->ShownPicture().width, 352);
    EXPECT_EQ(form->TabSheet4->ShownPicture().height, 288);
    EXPECT_TRUE(form->StatusPanelText(1).startsWith("画面像素: 352x288, 占用空间: "));
    EXPECT_EQ(form->TabSheet4->ComboBox1->currentIndex(), 12);
    for (int row = 1; row < form->GridRowCount(); ++row) {
        const QString verdict = form->GridCell(5, row);
        EXPECT_TRUE(verdict == "CRC:正确!" || verdict == "NCRC") << row << " " << verdict.toStdString();
    }
}

}  // namespace
}  // namespace zelmor
