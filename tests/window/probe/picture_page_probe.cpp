// picture_page_probe IMAGE: opens IMAGE in the window off screen, turns to the picture page
// and prints what the page says (the status text and the preview's text) and every message.
// The window tests run it with a broken copy of a library first on the loader's path: the
// test programs themselves link libavcodec through the test kit, so they could not start.
#include <QApplication>
#include <QLabel>
#include <QTabWidget>

#include <cstdio>
#include <memory>

#include "window/form2.h"
#include "window/picture_page.h"

namespace {

class PrintedMessages : public zelmor::QtDesktopDialogs {
public:
    PrintedMessages() : QtDesktopDialogs(nullptr) {}
    void ShowMessage(const QString& text) override { std::printf("message: %s\n", text.toUtf8().constData()); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_page_probe IMAGE\n");
        return 2;
    }
    QApplication app(argc, argv);
    zelmor::TForm2 form(std::make_unique<PrintedMessages>());
    form.setAttribute(Qt::WA_DontShowOnScreen);
    form.show();
    if (!form.OpenImage(QString::fromLocal8Bit(argv[1]))) return 1;
    form.PageControl1->setCurrentIndex(0);
    form.PageControl1->setCurrentIndex(3);
    std::printf("status: %s\npreview: %s\n", form.StatusPanelText(1).toUtf8().constData(),
                form.TabSheet4->Image3->text().toUtf8().constData());
    return 0;
}
