// The boot picture page: preview, sizes, the two settings selectors and the
// export and import buttons. Filling the page arrives with the boot picture.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "window/form2.h"

namespace zelmor {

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
}

// A page change made by the user. Turning to the picture page fills it once per
// opened image (ShowPictureInfo).
void TForm2::PageControl1Change(int index) {
    if (busy_) return;
    if (index == PageControl1->indexOf(TabSheet4)) ShowPictureInfo();
}

// Fills the picture page from the open image when a picture module is recorded and the
// page has not been filled for this image (pictureShown_): decoded picture in Image3,
// size texts, room figures, proposed replacement size and the two selectors. It arrives
// with the boot picture; opening already clears pictureShown_ for it.
void TForm2::ShowPictureInfo() {}

}  // namespace zelmor
