#pragma once

#include "site/SiteReport.h"

#include <QString>

// The installation report ("Protokol instalace") drawn as one PDF that an
// installer hands over with a finished site, every unit with its type's
// picture. What it holds is the core's (site/SiteReport.h).

// The report as a rich-text document (HTML that QTextDocument takes), the
// type pictures named "type:N" after their image index.
QString reportHtml(const InstallationReport& report);

// Writes the report as an A4 PDF; false, with the reason in error, when the
// file cannot be written.
bool saveReportPdf(const QString& path, const InstallationReport& report, QString* error = nullptr);
