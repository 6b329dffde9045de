#pragma once
// Qt's own texts (the buttons of message boxes, the file and font dialogs) in the
// language of the window's own texts.
#include <QString>

class QCoreApplication;

namespace zelmor {

// Installs Qt's translations for the system's Chinese locale (zh_TW, zh_HK, ...), or for
// Simplified Chinese on any other system, as the window's own texts are. Gives the locale
// name whose translations were installed, or an empty text when none were found.
QString InstallQtTranslations(QCoreApplication& app);

}  // namespace zelmor
