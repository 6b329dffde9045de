// The font library page: the library preview and the dot-matrix viewer.
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "window/form2.h"

namespace zelmor {
namespace {

constexpr int kImage1Width = 561;
constexpr int kImage1Height = 233;

}  // namespace

// The viewer's four boxes and its button in a row above the picture. Drawing the
// library (after an open) and the viewer's button arrive with the font library.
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
    Image1->setGeometry(1, 26, kImage1Width, kImage1Height);
    QPixmap white(kImage1Width, kImage1Height);
    white.fill(Qt::white);
    Image1->setPixmap(white);
}

}  // namespace zelmor
