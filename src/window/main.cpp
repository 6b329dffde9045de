// zelmor-gui [IMAGE]                    opens the window, and the image when given
// zelmor-gui --help | --version         prints the usage or the version; no window opens
// zelmor-gui --screenshot FILE.png [--page N] [IMAGE]
//                                       renders the window off screen to a PNG and exits;
//                                       N (1 to 6) names the page in front, after the opening
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QTabWidget>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "window/form2.h"
#include "window/picture_page.h"
#include "window/qt_translations.h"
#include "zelmor_version.h"

namespace {

// An exception that leaves a handler (such as running out of memory on a huge file) is
// shown in an error box and the window stays open.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            QMessageBox::critical(activeWindow(), applicationName(), QString::fromLocal8Bit(error.what()));
        }
        return false;
    }
};

// While the screenshot is taken nothing may wait for a click: messages go to stderr.
class ScreenshotDialogs : public zelmor::QtDesktopDialogs {
public:
    ScreenshotDialogs() : QtDesktopDialogs(nullptr) {}
    void ShowMessage(const QString& text) override { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }
};

constexpr char kUsage[] = "usage: zelmor-gui [--screenshot FILE.png [--page N]] [IMAGE]\n";

// Answers --help and --version, and refuses unknown options, before Qt starts: these
// need no display and open no window. -1 when the window is to start.
int AnswerWithoutWindow(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        const char* word = argv[k];
        if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(word, "--version") == 0) {
            std::printf("zelmor-gui %s\n", zelmor::kVersion);
            return 0;
        }
    }
    for (int k = 1; k < argc; ++k) {
        const char* word = argv[k];
        const bool known = std::strcmp(word, "--screenshot") == 0 || std::strcmp(word, "--page") == 0;
        if (word[0] == '-' && word[1] != '\0' && !known) {
            std::fprintf(stderr, "zelmor-gui: unknown option %s\n%s", word, kUsage);
            return 2;
        }
        if (known) ++k;  // its value may start with "-"
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int answered = AnswerWithoutWindow(argc, argv); answered >= 0) return answered;
    Application app(argc, argv);
    // The installed icon and desktop entry (packaging/), so the window's title bar and task
    // bar show the same icon as the application menu.
    QApplication::setWindowIcon(QIcon::fromTheme("zelmor"));
    QGuiApplication::setDesktopFileName("zelmor-gui");
    zelmor::InstallQtTranslations(app);
    QStringList args = QApplication::arguments();
    args.removeFirst();

    QString screenshot;
    int page = 0;  // the page in front of the screenshot, from 1; 0 leaves it as opened
    if (!args.isEmpty() && args.front() == "--screenshot") {
        if (args.size() < 2) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        screenshot = args.at(1);
        args = args.mid(2);
        if (!args.isEmpty() && args.front() == "--page") {
            bool ok = false;
            page = args.size() >= 2 ? args.at(1).toInt(&ok) : 0;
            if (!ok || page < 1 || page > 6) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            args = args.mid(2);
        }
    }
    if (args.size() > 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    zelmor::TForm2 form(screenshot.isEmpty() ? nullptr : std::make_unique<ScreenshotDialogs>());
    if (!screenshot.isEmpty()) form.setAttribute(Qt::WA_DontShowOnScreen);
    form.show();
    // An image named at start is open before the user sees the window, so the picture
    // page in front shows its picture at once, as if the user had turned to it.
    if (!args.isEmpty() && form.OpenImage(args.front()) && form.PageControl1->currentWidget() == form.TabSheet4)
        form.PageControl1Change(form.PageControl1->currentIndex());
    if (screenshot.isEmpty()) return QApplication::exec();
    // As the user turns to the page, so the picture page fills itself.
    if (page > 0) form.PageControl1->setCurrentIndex(page - 1);

    QApplication::processEvents();
    if (!form.grab().save(screenshot, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", screenshot.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
