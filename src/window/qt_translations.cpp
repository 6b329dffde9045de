/*
 * Installs Qt's own qtbase translations, trying the system locale first when it is Chinese and
 * Simplified Chinese for China after it, and keeps the first that loads.
 */
#include "window/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zelmor {

QString InstallQtTranslations(QCoreApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale system = QLocale::system();
    QList<QLocale> candidates;
    if (system.language() == QLocale::Chinese) candidates << system;
    candidates << QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    for (const QLocale& locale : candidates) {
        auto* translator = new QTranslator(&app);
        if (translator->load(locale, "qtbase", "_", folder)) {
            QCoreApplication::installTranslator(translator);
            // Numbers and dates in Qt's dialogs follow the same language.
            QLocale::setDefault(locale);
            return locale.name();
        }
        // A translator that found no file is freed before the next locale is tried; the installed
        // one stays owned by the app.
        delete translator;
    }
    return QString();
}

}  // namespace zelmor
