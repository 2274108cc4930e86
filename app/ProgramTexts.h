#pragma once

#include <QString>

// The program's own name and the files it offers to open and save. The
// program's entries give the name to the application, whose name the
// message boxes and questions are captioned with.
inline const QString programName = QStringLiteral("Kavor Config");

// The file dialogs' filters: a site file (a backup of the configuration),
// and the installation report.
inline const QString siteFileFilter = QStringLiteral("Záloha konfigurace (*.json);;Všechny soubory (*)");
inline const QString reportFileFilter = QStringLiteral("Protokol PDF (*.pdf)");
