#include "app/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

QTranslator* installQtTranslation(QCoreApplication& app)
{
    QStringList folders;
#ifdef Q_OS_WIN
    folders << QCoreApplication::applicationDirPath() + QStringLiteral("/translations")
            << QCoreApplication::applicationDirPath() + QStringLiteral("/../translations");
#endif
    folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    // Qt's base texts alone, or the catalogue that loads them with the rest
    // of Qt's modules' (as Qt's deployment tool leaves it).
    for (const QString& folder : folders)
        for (const QString& catalogue : {QStringLiteral("qtbase_cs"), QStringLiteral("qt_cs")})
            if (translator->load(catalogue, folder) && QCoreApplication::installTranslator(translator))
                return translator;
    delete translator;
    return nullptr;
}
