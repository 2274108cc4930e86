/*
 * Turns the contents of a site file into an installation report. Configurable units come first,
 * each with its settings worked out from the stored configuration through the unit's own layout;
 * the other units follow without settings, and a single sort by address then merges the two
 * groups.
 */
#include "site/SiteReport.h"

#include "config/NamedSettings.h"

#include <QFileInfo>

#include <algorithm>

InstallationReport reportFromSite(const SiteFileContents& site, const QString& source)
{
    InstallationReport report;
    report.made = site.installation.made.isValid() ? site.installation.made.toLocalTime()
                                                   : QFileInfo(source).lastModified();
    // Texts the file holds as they are: printed escaped.
    report.converter = siteFileText(site.installation.converter);
    report.port = siteFileText(site.installation.port);
    report.source = QFileInfo(source).fileName();
    for (const SiteUnit& unit : site.units) {
        ReportUnit entry{unit.unit, true, {}};
        for (const PanelWords& words : panelWords(unit.layout, valuesFromConfig(unit.layout, unit.config)))
            entry.settings.push_back({words.caption, words.value});
        report.units.push_back(entry);
    }
    for (const Unit& unit : site.installation.otherUnits)
        report.units.push_back({unit, false, {}});
    // Stable, so units that share an address keep the order they were added in, the configurable
    // ones first.
    std::stable_sort(report.units.begin(), report.units.end(),
                     [](const ReportUnit& a, const ReportUnit& b) { return a.unit.address < b.unit.address; });
    return report;
}
