#pragma once

#include "units/UnitTexts.h"

#include <QDateTime>
#include <QString>

#include <vector>

// The installation report ("Protokol instalace"): one PDF that an installer
// hands over with a finished site. It shows when it was made, the converter
// and its port, every unit of the list with its type's picture, and for each
// configurable unit its settings in the words of the configuration panel.
struct ReportSetting {
    QString caption; // the panel's caption of the control
    QString value;   // what the control shows, in words: "zapnuto", "50 minut"
};

struct ReportUnit {
    UnitRow row;
    bool configurable = false;
    std::vector<ReportSetting> settings; // empty for a unit that cannot be configured
};

struct InstallationReport {
    QDateTime made;
    QString converter; // "USB", "RS232"; empty when not known
    QString port;      // "COM3"; empty when not known
    QString source;    // the site file the report was made from
    std::vector<ReportUnit> units;
};

// The report as a rich-text document (HTML that QTextDocument takes), the
// type pictures named "type:N" after their image index.
QString reportHtml(const InstallationReport& report);

// Writes the report as an A4 PDF; false, with the reason in error, when the
// file cannot be written.
bool saveReportPdf(const QString& path, const InstallationReport& report, QString* error = nullptr);
