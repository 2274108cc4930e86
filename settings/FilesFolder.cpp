/*
 * Both the file paths and mkpath start from filesFolder, relative to the working directory.
 */
#include "settings/FilesFolder.h"

#include <QDir>

QString filesFolder()
{
    return QStringLiteral("Files");
}

QString filesPath(const QString& name)
{
    return filesFolder() + QLatin1Char('/') + name;
}

bool makeFilesFolder()
{
    return QDir().mkpath(filesFolder());
}
