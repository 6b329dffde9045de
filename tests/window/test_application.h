#pragma once
// The one QApplication of the window tests, on the offscreen platform unless the
// environment names another. Every test file of this folder takes it from here, since
// a process may hold only one.
#include <QApplication>

#include "window/qt_translations.h"

namespace zelmor::testing {

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "test_window";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static const bool translated = !InstallQtTranslations(app).isEmpty();
    (void)translated;
    return app;
}

}  // namespace zelmor::testing
