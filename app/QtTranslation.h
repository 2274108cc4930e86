#pragma once

class QCoreApplication;
class QTranslator;

// Qt's own texts in Czech: the buttons of its message boxes and dialogs
// ("Zrušit", "Uložit"), its file dialogs and its context menus. Loads Qt's
// Czech translation (qtbase_cs.qm) and installs it in the application; on
// Windows first from the folder "translations" beside the program, where
// the setup program puts it with Qt's DLLs, then from Qt's own translations
// folder. Returns the translator (the application owns it), or none when no
// translation was found: Qt's texts then stay English.
QTranslator* installQtTranslation(QCoreApplication& app);
