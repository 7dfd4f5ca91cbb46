#pragma once

class QCoreApplication;
class QTranslator;

namespace platform {

// Installs Qt's own German texts (standard buttons, file and folder dialogs, the context
// menus of edit fields) from the translations the system's Qt ships. Answers the installed
// translator (owned by the application), or null when they are not installed; Qt's English
// texts then stay.
QTranslator *installGermanQtTranslations(QCoreApplication &application);

} // namespace platform
