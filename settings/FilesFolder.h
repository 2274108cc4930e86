#pragma once

#include <QString>

// The folder "Files" of the working directory: where the window and
// kavor-cli keep the settings file and the unit list.
QString filesFolder();
// A file in it: "Files/Jednotky.dat".
QString filesPath(const QString& name);
// Makes the folder when it is missing; false when it cannot be made.
bool makeFilesFolder();
