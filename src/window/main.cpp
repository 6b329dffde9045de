// zelmor-gui [IMAGE]                    opens the window, and the image when given
// zelmor-gui --screenshot FILE.png [IMAGE]  renders the window off screen to a PNG and exits
#include <QApplication>
#include <QPixmap>

#include <cstdio>

#include "window/form2.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments();
    args.removeFirst();

    QString screenshot;
    if (!args.isEmpty() && args.front() == "--screenshot") {
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: zelmor-gui [--screenshot FILE.png] [IMAGE]\n");
            return 2;
        }
        screenshot = args.at(1);
        args = args.mid(2);
    }
    if (args.size() > 1) {
        std::fprintf(stderr, "usage: zelmor-gui [--screenshot FILE.png] [IMAGE]\n");
        return 2;
    }

    zelmor::TForm2 form;
    if (!screenshot.isEmpty()) {
        // Nothing may wait for a click while the picture is taken.
        form.showMessage = [](const QString& text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); };
        form.setAttribute(Qt::WA_DontShowOnScreen);
    }
    form.show();
    if (!args.isEmpty()) form.OpenImage(args.front());
    if (screenshot.isEmpty()) return QApplication::exec();

    QApplication::processEvents();
    if (!form.grab().save(screenshot, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", screenshot.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
