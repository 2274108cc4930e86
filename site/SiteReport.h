#pragma once

#include "site/SiteFile.h"
#include "units/Unit.h"

#include <QDateTime>
#include <QString>

#include <vector>

// What the installation report ("Protokol instalace") holds: when the site
// was backed up, the converter and its port, every unit of the list, and
// for each configurable unit its settings in the words of the configuration
// panel. The window draws it as a PDF.
struct ReportSetting {
    QString caption; // the panel's caption of the control
    QString value;   // what the control shows, in words: "zapnuto", "50 minut"
};

struct ReportUnit {
    Unit unit;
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

// The report of a site file read from source: made when the file says, or
// else when the file was last written; the file's free texts escaped
// (siteFileText); the configurable units and the others together, by bus
// address.
InstallationReport reportFromSite(const SiteFileContents& site, const QString& source);
